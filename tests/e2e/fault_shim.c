/* Preloaded into the program by test_faults.py: ends the process with
 * SIGKILL at one chosen operation on a regular file, just before it runs or
 * just after, so that a fault lands exactly where the shared files are
 * written instead of wherever a timer happens to fall.
 *
 *   QUABBLER_KILL_AT=<operation>:<n>[:after]
 *
 * operation is write, rename or unlink; n counts the operations of that kind
 * from the program's start (writes only to regular files: the terminals do
 * not count). Without the variable nothing changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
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
  const int hit = regular(fd) && chosen("write");
  if (hit && !after) kill_now();
  const ssize_t result = real(fd, buffer, count);
  if (hit) kill_now();
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const int hit = chosen("rename");
  if (hit && !after) kill_now();
  const int result = real(from, to);
  if (hit) kill_now();
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  const int hit = chosen("unlink");
  if (hit && !after) kill_now();
  const int result = real(path);
  if (hit) kill_now();
  return result;
}
