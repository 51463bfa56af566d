#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int runProgram(const std::vector<std::string>& argv, int* err, const std::string& workDir,
               const std::string& outputTo) {
  if (err) *err = 0;
  if (argv.empty()) {
    if (err) *err = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A close-on-exec pipe tells the parent whether exec failed, and why.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (err) *err = errno;
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    if (err) *err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(fds[0]);
    int e = 0;
    if (!outputTo.empty()) {
      int out = ::open(outputTo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(in, 0) < 0) {
        e = errno;
        ssize_t w = ::write(fds[1], &e, sizeof e);
        (void)w;
        ::_exit(127);
      }
    }
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
      e = errno;
    } else {
      ::execvp(args[0], args.data());
      e = errno;
    }
    ssize_t w = ::write(fds[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(fds[1]);
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (err) *err = errno;
      return -1;
    }
  }
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    if (err) *err = childErr;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
