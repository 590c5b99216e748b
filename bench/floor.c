/* The floor of the benchmarks: the least a door can cost. It opens the
 * caller's line as the door does (QUABBLER_COM1, made raw), sleeps in one
 * blocking poll on the line and the local console, and answers each key on
 * the side it came from with a few bytes: a cursor move like the one the
 * door's menu sends ("2" moves to row 11, anything else to row 10). "q" ends
 * it. Its arguments are ignored, so that it can stand where the door does. */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static void MakeRaw(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

int main(void) {
  const char* line = getenv("QUABBLER_COM1");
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
    if (poll(fds, (nfds_t)count, -1) < 0) continue;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      unsigned char keys[64];
      const ssize_t got = read(fds[i].fd, keys, sizeof keys);
      if (got <= 0) return 0;
      const int out = fds[i].fd == STDIN_FILENO ? STDOUT_FILENO : fds[i].fd;
      for (ssize_t k = 0; k < got; ++k) {
        if (keys[k] == 'q') return 0;
        const char* answer = keys[k] == '2' ? "\033[11;24H" : "\033[10;24H";
        if (write(out, answer, 8) != 8) return 0;
      }
    }
  }
}
