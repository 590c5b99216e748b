/* Preloaded into the program by test_faults.py: ends the process with
 * SIGKILL at one chosen operation on a regular file, just before it runs or
 * just after, so that a fault lands exactly where the shared files are
 * written instead of wherever a timer happens to fall.
 *
 *   QUABBLER_KILL_AT=<operation>:<n>[:after]
 *
 * operation is write, rename or unlink; n counts the operations of that kind
 * from the program's start (writes only to regular files: the terminals do
 * not count). Without the variable nothing changes.
 *
 *   QUABBLER_FILE_OPS=<file>
 *
 * appends a line "<operation> <n> <file name>" to that file for every
 * operation counted, so that a test can find the operations it wants. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static char operation[16];
static long target = -1;
static int after;
static long seen;
static int opsLog = -1;
static long counts[3];  /* write, rename, unlink */
static ssize_t (*realWrite)(int, const void*, size_t);

static void setup(void) {
  static int done;
  if (done) return;
  done = 1;
  const char* killAt = getenv("QUABBLER_KILL_AT");
  if (!killAt) return;
  char mode[16] = "";
  if (sscanf(killAt, "%15[a-z]:%ld:%15s", operation, &target, mode) < 2) target = -1;
  after = strcmp(mode, "after") == 0;
}

static void setup_log(void) {
  static int done;
  if (done) return;
  done = 1;
  realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* path = getenv("QUABBLER_FILE_OPS");
  if (path) opsLog = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* Notes one operation of kind `index` (0 write, 1 rename, 2 unlink). */
static void note(int index, const char* name, const char* file) {
  setup_log();
  ++counts[index];
  if (opsLog < 0) return;
  char line[512];
  const int length = snprintf(line, sizeof line, "%s %ld %s\n", name, counts[index], file ? file : "?");
  if (length > 0) realWrite(opsLog, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

static const char* fd_name(int fd, char* buffer, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, buffer, size - 1);
  if (length < 0) return NULL;
  buffer[length] = 0;
  return buffer;
}

static void kill_now(void) { kill(getpid(), SIGKILL); }

/* Counts one operation of kind `name`; true when it is the chosen one. */
static int chosen(const char* name) {
  setup();
  if (target < 0 || strcmp(operation, name) != 0) return 0;
  return ++seen == target;
}

static int regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const int counted = fd != opsLog && regular(fd);
  char name[512];
  if (counted) note(0, "write", fd_name(fd, name, sizeof name));
  const int hit = counted && chosen("write");
  if (hit && !after) kill_now();
  const ssize_t result = real(fd, buffer, count);
  if (hit) kill_now();
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  note(1, "rename", to);
  const int hit = chosen("rename");
  if (hit && !after) kill_now();
  const int result = real(from, to);
  if (hit) kill_now();
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  note(2, "unlink", path);
  const int hit = chosen("unlink");
  if (hit && !after) kill_now();
  const int result = real(path);
  if (hit) kill_now();
  return result;
}
