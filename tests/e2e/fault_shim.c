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
 * operation counted, so that a test can find the operations it wants.
 *
 *   QUABBLER_KILL_ON=<operation>:<file pattern>:<n>[:after]
 *
 * kills at the n-th such operation on a file whose last name component
 * matches the pattern (fnmatch; a rename counts by its target), for
 * example write:Quabbler.Usr:1 at the first write of the user base.
 *
 *   QUABBLER_STOP_ON=open:<file pattern>:<n>
 *
 * stops the process (SIGSTOP) just before its n-th open of a file whose
 * last name component matches the pattern: a test does what it must while
 * the program waits there (the sysop's tool between two of the door's file
 * operations), then lets it go on with SIGCONT.
 *
 * It also makes operations fail as a sick disk would, without the kill:
 *
 *   QUABBLER_FAIL=<operation>:<file pattern>:<errno name>[,...]
 *
 * fails every create (open with O_CREAT), write, rename (by its target) or
 * unlink of a file whose last name component matches the pattern (fnmatch)
 * with that error, for example write:TopTen.Tmp:ENOSPC for a full disk.
 *
 *   QUABBLER_READONLY_DIR=<directory>
 *
 * makes the directory read-only as its permissions would for a user who
 * may not write it (the tests run as root, whom permissions do not stop):
 * making a new file there, renaming and unlinking fail with EACCES, while
 * files that exist can still be written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdarg.h>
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

/* --- failures ---------------------------------------------------------- */

struct rule {
  char operation[16];
  char pattern[256];
  int error;
};
static struct rule rules[16];
static int ruleCount;
static char readonlyDir[PATH_MAX];

static int error_number(const char* name) {
  static const struct { const char* name; int error; } known[] = {
      {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EACCES", EACCES}, {"EPERM", EPERM},
      {"EIO", EIO},       {"EXDEV", EXDEV}, {"EBUSY", EBUSY},   {"EDQUOT", EDQUOT}};
  for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i)
    if (strcmp(known[i].name, name) == 0) return known[i].error;
  return EIO;
}

static void setup_failures(void) {
  static int done;
  if (done) return;
  done = 1;
  const char* fail = getenv("QUABBLER_FAIL");
  if (fail) {
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", fail);
    for (char* item = strtok(copy, ","); item && ruleCount < 16; item = strtok(NULL, ",")) {
      struct rule* r = &rules[ruleCount];
      char error[32] = "";
      if (sscanf(item, "%15[a-z]:%255[^:]:%31s", r->operation, r->pattern, error) == 3) {
        r->error = error_number(error);
        ++ruleCount;
      }
    }
  }
  const char* dir = getenv("QUABBLER_READONLY_DIR");
  if (dir && !realpath(dir, readonlyDir)) readonlyDir[0] = 0;
}

static const char* leaf_of(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static char killOnOperation[16];
static char killOnPattern[256];
static long killOnTarget = -1;
static int killOnAfter;
static long killOnSeen;

static void setup_kill_on(void) {
  static int done;
  if (done) return;
  done = 1;
  const char* setting = getenv("QUABBLER_KILL_ON");
  char mode[16] = "";
  if (setting && sscanf(setting, "%15[a-z]:%255[^:]:%ld:%15s", killOnOperation, killOnPattern, &killOnTarget, mode) < 3)
    killOnTarget = -1;
  killOnAfter = strcmp(mode, "after") == 0;
}

/* Counts `operation` on `path`: 1 to kill before it, 2 after it, else 0. */
static int kill_on(const char* operation, const char* path) {
  setup_kill_on();
  if (killOnTarget < 0 || !path || strcmp(operation, killOnOperation) != 0) return 0;
  const char* slash = strrchr(path, '/');
  if (fnmatch(killOnPattern, slash ? slash + 1 : path, 0) != 0) return 0;
  if (++killOnSeen != killOnTarget) return 0;
  return killOnAfter ? 2 : 1;
}

/* The error a rule gives `operation` on `path`, or 0. */
static int rule_error(const char* operation, const char* path) {
  setup_failures();
  if (!path) return 0;
  for (int i = 0; i < ruleCount; ++i)
    if (strcmp(rules[i].operation, operation) == 0 && fnmatch(rules[i].pattern, leaf_of(path), 0) == 0)
      return rules[i].error;
  return 0;
}

/* Whether `path` names an entry of the read-only directory. */
static int in_readonly_dir(const char* path) {
  setup_failures();
  if (!readonlyDir[0] || !path) return 0;
  char dir[PATH_MAX];
  const char* slash = strrchr(path, '/');
  if (!slash) {
    snprintf(dir, sizeof dir, ".");
  } else {
    snprintf(dir, sizeof dir, "%.*s", (int)(slash - path), path);
    if (!dir[0]) snprintf(dir, sizeof dir, "/");
  }
  char real[PATH_MAX];
  return realpath(dir, real) && strcmp(real, readonlyDir) == 0;
}

/* The error an operation that changes the directory `path` is in meets. */
static int entry_error(const char* operation, const char* path) {
  const int error = rule_error(operation, path);
  if (error) return error;
  return in_readonly_dir(path) ? EACCES : 0;
}

static int open_error(const char* path, int flags) {
  if (!(flags & O_CREAT)) return 0;
  const int error = rule_error("create", path);
  if (error) return error;
  /* An existing file opens as before; only a new one needs the directory. */
  return in_readonly_dir(path) && access(path, F_OK) != 0 ? EACCES : 0;
}

static char stopOnPattern[256];
static long stopOnTarget = -1;
static long stopOnSeen;

/* Stops the process before the chosen open of `path`. */
static void stop_on_open(const char* path) {
  static int done;
  if (!done) {
    done = 1;
    const char* setting = getenv("QUABBLER_STOP_ON");
    if (setting && sscanf(setting, "open:%255[^:]:%ld", stopOnPattern, &stopOnTarget) != 2) stopOnTarget = -1;
  }
  if (stopOnTarget < 0 || !path || fnmatch(stopOnPattern, leaf_of(path), 0) != 0) return;
  if (++stopOnSeen == stopOnTarget) kill(getpid(), SIGSTOP);
}

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  stop_on_open(path);
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  const int error = open_error(path, flags);
  if (error) {
    errno = error;
    return -1;
  }
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  return open(path, flags, mode);
}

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
  const char* path = counted ? fd_name(fd, name, sizeof name) : NULL;
  const int on = kill_on("write", path);
  if (on == 1) kill_now();
  const int error = rule_error("write", path);
  if (error) {
    errno = error;
    return -1;
  }
  const ssize_t result = real(fd, buffer, count);
  if (hit || on) kill_now();
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  note(1, "rename", to);
  const int hit = chosen("rename");
  if (hit && !after) kill_now();
  const int on = kill_on("rename", to);
  if (on == 1) kill_now();
  const int error = entry_error("rename", to);
  if (error || in_readonly_dir(from)) {
    errno = error ? error : EACCES;
    return -1;
  }
  const int result = real(from, to);
  if (hit || on) kill_now();
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  note(2, "unlink", path);
  const int hit = chosen("unlink");
  if (hit && !after) kill_now();
  const int on = kill_on("unlink", path);
  if (on == 1) kill_now();
  const int error = entry_error("unlink", path);
  if (error) {
    errno = error;
    return -1;
  }
  const int result = real(path);
  if (hit || on) kill_now();
  return result;
}
