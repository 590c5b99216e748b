// A crash puts back what was recorded for it: a child process changes a
// pseudo-terminal's settings and a descriptor's flags, records them, and
// dies of a crash signal; the parent finds both as they were. And which
// settings of the environment give the standard streams to the caller.
#include "platform/posix_crash_restore.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/posix_line.h"

namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(CrashRestore, ACrashPutsBackTheRecordedSettingsAndFlags) {
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE(strsignal(sig));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(slave, &found), 0);
    const int foundFlags = fcntl(slave, F_GETFL);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      platform::InstallCrashHandlers();
      static termios kept;
      kept = found;
      termios raw = found;
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      fcntl(slave, F_SETFL, foundFlags | O_NONBLOCK);
      platform::RememberForCrash({slave, nullptr, 0, &kept, foundFlags});
      // A change recorded and then undone in the ordinary way is not
      // undone again by the crash.
      static const char kStray[] = "stray";
      platform::ForgetForCrash(platform::RememberForCrash({slave, kStray, sizeof kStray - 1, nullptr, -1}));
      raise(sig);
      _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);  // the signal's own ending, after the restore
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(after, found));
    EXPECT_EQ(fcntl(slave, F_GETFL), foundFlags);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[16];
    EXPECT_LE(read(master, buffer, sizeof buffer), 0);  // nothing written but what was recorded
    close(master);
    close(slave);
  }
}

TEST(StandardStreams, TheEnvironmentGivesThemToTheCallerWhenALineNamesThem) {
  struct Case {
    const char* name;
    const char* value;
    bool given;
  };
  const Case cases[] = {
      {"QUABBLER_COM1", "stdio", true},
      {"QUABBLER_COM3", "STDIO", true},
      {"QUABBLER_COM12", "stdio", true},
      {"QUABBLER_COM1", "/dev/ttyUSB0", false},
      {"QUABBLER_COM1", "socket:3", false},
      {"QUABBLER_COMX", "stdio", false},
      {"QUABBLER_COM", "stdio", false},
      {"QUABBLER_CHARSET", "stdio", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    setenv(c.name, c.value, 1);
    EXPECT_EQ(platform::EnvironmentGivesStreamsToLine(), c.given);
    unsetenv(c.name);
  }
  EXPECT_FALSE(platform::EnvironmentGivesStreamsToLine());
}

}  // namespace
