/* The floor of the benchmarks: the least a door can cost. It opens the
 * caller's line as the door does (QUABBLER_COM1, made raw), sleeps in one
 * blocking poll on the line and the local console, and answers each key on
 * the side it came from with a few bytes: a cursor move like the one the
 * door's menu sends ("2" moves to row 11, anything else to row 10). "q" ends
 * it. Its arguments are ignored, so that it can stand where the door does.
 *
 * BENCH_FLOOR_FRAME_MS=n gives it the duty of a waiting or playing door at
 * its least: every n ms (on the monotonic clock, not drifting) it writes a
 * spinner's frame, a character and a cursor move back, to each side. Its
 * CPU is then the floor a door's CPU is set against, measured beside it in
 * the same run, so that both carry the machine's speed of the moment.
 * BENCH_FLOOR_BOTH=1 answers each key on both sides, the caller's line
 * first, as the door draws both screens. */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static void MakeRaw(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

static long long NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(void) {
  const char* line = getenv("QUABBLER_COM1");
  const char* frame = getenv("BENCH_FLOOR_FRAME_MS");
  const long frameMs = frame != NULL ? atol(frame) : 0;
  static const char kFrames[4] = {'/', '-', '\\', '|'};
  const char* both = getenv("BENCH_FLOOR_BOTH");
  const int answerBoth = both != NULL && *both == '1';
  int frames = 0;
  long long due = NowMs() + frameMs;
  struct pollfd fds[2];
  int count = 0;
  fds[count].fd = STDIN_FILENO;
  fds[count++].events = POLLIN;
  MakeRaw(STDIN_FILENO);
  if (line != NULL && *line != '\0') {
    const int fd = open(line, O_RDWR | O_NOCTTY);
    if (fd < 0) {
      perror(line);
      return 1;
    }
    MakeRaw(fd);
    fds[count].fd = fd;
    fds[count++].events = POLLIN;
  }
  for (;;) {
    int wait = -1;
    if (frameMs > 0) {
      const long long left = due - NowMs();
      wait = left > 0 ? (int)left : 0;
    }
    const int ready = poll(fds, (nfds_t)count, wait);
    if (ready < 0) continue;
    if (frameMs > 0 && NowMs() >= due) {
      const char bytes[4] = {kFrames[frames++ % 4], '\033', '[', 'D'};
      for (int i = 0; i < count; ++i) {
        const int out = fds[i].fd == STDIN_FILENO ? STDOUT_FILENO : fds[i].fd;
        if (write(out, bytes, sizeof bytes) != (ssize_t)sizeof bytes) return 0;
      }
      due += frameMs;
    }
    if (ready == 0) continue;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      unsigned char keys[64];
      const ssize_t got = read(fds[i].fd, keys, sizeof keys);
      if (got <= 0) return 0;
      const int out = fds[i].fd == STDIN_FILENO ? STDOUT_FILENO : fds[i].fd;
      for (ssize_t k = 0; k < got; ++k) {
        if (keys[k] == 'q') return 0;
        const char* answer = keys[k] == '2' ? "\033[11;24H" : "\033[10;24H";
        if (answerBoth) {
          for (int side = count - 1; side >= 0; --side) {
            const int to = fds[side].fd == STDIN_FILENO ? STDOUT_FILENO : fds[side].fd;
            if (write(to, answer, 8) != 8) return 0;
          }
        } else if (write(out, answer, 8) != 8) {
          return 0;
        }
      }
    }
  }
}
