// The other seat of a sharing test: a forked child process, sequenced with
// single-byte messages over pipes; every wait has a timeout.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace rt::testing {

inline constexpr int kTimeoutMs = 5000;

// The other seat: runs `body` in a child process. Messages are single bytes.
class Seat {
 public:
  explicit Seat(std::function<int(Seat&)> body) {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(a[1]);
      ::close(b[0]);
      in_ = a[0];
      out_ = b[1];
      int rc = 99;
      try {
        rc = body(*this);
      } catch (...) {
        rc = 98;
      }
      ::_exit(rc);
    }
    ::close(a[0]);
    ::close(b[1]);
    out_ = a[1];
    in_ = b[0];
  }
  ~Seat() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(in_);
    ::close(out_);
  }
  void send(char c) { ASSERT_EQ(::write(out_, &c, 1), 1); }
  // The next byte from the other side, or 0 on timeout / end.
  char receive(int timeoutMs = kTimeoutMs) {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return 0;
    char c = 0;
    return ::read(in_, &c, 1) == 1 ? c : 0;
  }
  // Parent side: the child's exit status (-1 on timeout).
  int wait() {
    for (int i = 0; i < kTimeoutMs / 10; ++i) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      ::usleep(10000);
    }
    return -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
};

}  // namespace rt::testing
