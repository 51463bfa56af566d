// Another seat: the whole program in a child process on the same program
// directory, on a headless screen, driven through pipes. Every time the
// child waits for a key it sends its screen (when it changed); the test
// sends keys and waits for screens. Every wait has a time limit, and a
// child that does not end in time is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "shell/shell.h"
#include "toolkit/errorsys.h"
#include "toolkit/toolkit.h"

namespace shell::test {

class Seat {
 public:
  static constexpr int kWaitMs = 20000;

  // Forks; the child runs MAIN with `args` in the current directory and
  // ends with its exit code (98: it stopped on an exception, 97: no key came
  // in time).
  explicit Seat(std::vector<std::string> args = {"x"}) {
    int keys[2], screens[2];
    if (::pipe(keys) != 0 || ::pipe(screens) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(keys[1]);
      ::close(screens[0]);
      ::_exit(child(keys[0], screens[1], args));
    }
    ::close(keys[0]);
    ::close(screens[1]);
    keyFd_ = keys[1];
    screenFd_ = screens[0];
  }
  ~Seat() {
    if (pid_ > 0 && !ended_) finish();
    if (keyFd_ >= 0) ::close(keyFd_);
    if (screenFd_ >= 0) ::close(screenFd_);
  }
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  bool started() const { return pid_ > 0; }

  Seat& key(int code) {
    int32_t c = code;
    if (keyFd_ >= 0) (void)!::write(keyFd_, &c, sizeof c);
    return *this;
  }
  Seat& type(std::string_view text852) {
    for (unsigned char c : text852) key(c);
    return *this;
  }

  // Waits until the child shows a screen containing `text` (UTF-8); false
  // when it does not within the limit or the child ended.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      if (last_.find(text) != std::string::npos) return true;
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0 || !readScreen(left)) return false;
    }
  }
  const std::string& screen() const { return last_; }

  // Waits for the child to end; its exit code, or -1 when it had to be
  // killed after the limit.
  int finish() {
    if (pid_ <= 0 || ended_) return code_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return code_ = -1;
      }
      readScreen(20);  // keeps the child from blocking on a full pipe
    }
    ended_ = true;
    return code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // The child's keyboard: keys from the pipe; the screen goes out first.
  class PipeKeys : public rt::KeySource {
   public:
    PipeKeys(rt::Runtime& rt, int in, int out) : rt_(rt), in_(in), out_(out) {}
    std::optional<rt::KeyEvent> wait(int timeoutMs) override {
      if (timeoutMs != 0) publish();
      pollfd p{in_, POLLIN, 0};
      int limit = timeoutMs < 0 ? kWaitMs : timeoutMs;
      int n = ::poll(&p, 1, limit);
      if (n <= 0) {
        if (timeoutMs < 0) throw NoKey();
        return std::nullopt;
      }
      int32_t c = 0;
      if (::read(in_, &c, sizeof c) != sizeof c) throw NoKey();
      return rt::KeyEvent{c, false};
    }

   private:
    void publish() {
      std::string s = rt_.screen().dump();
      if (s == sent_) return;
      sent_ = s;
      uint32_t n = static_cast<uint32_t>(s.size());
      std::string msg(reinterpret_cast<const char*>(&n), sizeof n);
      msg += s;
      size_t off = 0;
      while (off < msg.size()) {
        ssize_t w = ::write(out_, msg.data() + off, msg.size() - off);
        if (w <= 0) return;
        off += static_cast<size_t>(w);
      }
    }
    rt::Runtime& rt_;
    int in_, out_;
    std::string sent_;
  };
  struct NoKey {};

  static int child(int in, int out, const std::vector<std::string>& args) {
    int code = 98;
    try {
      rt::Runtime rt;
      rt.screen().setBackend(std::make_shared<rt::HeadlessTerminal>(true));
      rt.keyboard().setSource(std::make_shared<PipeKeys>(rt, in, out));
      toolkit::ERRORSYS(rt);
      toolkit::registerToolkitFunctions(rt);
      shell::registerShellFunctions(rt);
      shellSettings(rt).launchWait = 0.01;
      shellSettings(rt).setTitle = [](rt::Runtime&, const rt::Bytes&) {};
      try {
        code = MAIN(rt, args);
      } catch (const toolkit::FatalExit& e) {
        code = e.code();
      }
    } catch (const NoKey&) {
      code = 97;
    } catch (...) {
      code = 98;
    }
    return code;
  }

  // Reads one screen message within `ms`; false on time-out or end.
  bool readScreen(int ms) {
    if (screenFd_ < 0) return false;
    pollfd p{screenFd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    uint32_t n = 0;
    if (!readAll(&n, sizeof n)) return false;
    std::string s(n, '\0');
    if (!readAll(s.data(), n)) return false;
    last_ = std::move(s);
    return true;
  }
  bool readAll(void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t r = ::read(screenFd_, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }

  pid_t pid_ = -1;
  int keyFd_ = -1, screenFd_ = -1;
  bool ended_ = false;
  int code_ = -1;
  std::string last_;
};

}  // namespace shell::test
