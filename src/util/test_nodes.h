// Child processes that stand for other nodes of a board, for the tests of
// what several nodes do to one file at once. Each child waits at a gate
// until Release, so that they really start together, then runs its body;
// the body's result is the child's exit code (an exception makes it 2, a
// gate that never opened 3).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "util/open_file.h"

// The id of a process that has ended, so that it runs nothing (until the
// kernel hands the id out again): what a killed node leaves in its flags.
inline pid_t EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class NodesAtOnce {
 public:
  NodesAtOnce(int count, const std::function<int(int node)>& body) {
    int ends[2];
    if (::pipe(ends) != 0) {
      ADD_FAILURE() << "no pipe for the nodes' gate";
      return;
    }
    gateIn_ = OpenFile(ends[0]);
    gateOut_ = OpenFile(ends[1]);
    for (int node = 0; node < count; ++node) {
      const pid_t pid = ::fork();
      if (pid < 0) {
        ADD_FAILURE() << "no process for node " << node;
        break;
      }
      if (pid == 0) RunChild(node, body);
      children_.push_back(pid);
    }
    gateIn_.Close();
  }

  ~NodesAtOnce() {
    Release();
    Wait();
  }

  // Lets every node start.
  void Release() {
    if (!gateOut_.IsOpen()) return;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (::write(gateOut_.Handle(), "G", 1) != 1) ADD_FAILURE() << "the nodes' gate did not open";
    }
    gateOut_.Close();
  }

  // Each node's exit code, in the order they were started; -1 for one that
  // did not exit on its own.
  std::vector<int> Wait() {
    for (const pid_t pid : children_) {
      int status = 0;
      const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
      codes_.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    children_.clear();
    return codes_;
  }

 private:
  [[noreturn]] void RunChild(int node, const std::function<int(int node)>& body) {
    gateOut_.Close();
    char byte;
    if (::read(gateIn_.Handle(), &byte, 1) != 1) ::_exit(3);
    try {
      ::_exit(body(node));
    } catch (...) {
      ::_exit(2);
    }
  }

  // The gate's two ends: the nodes read, the test writes.
  OpenFile gateIn_;
  OpenFile gateOut_;
  std::vector<pid_t> children_;
  std::vector<int> codes_;
};
