/*
 * Starts outside programs with fork and execvp, never through a shell, and reports a failed start
 * through a close-on-exec pipe. A child that cannot start writes its errno into the pipe and calls
 * _exit(127), while a successful exec closes the write end without writing, so execError reads
 * either a whole int or end-of-file. runProgram waits for the child and turns its status into an
 * exit code. startDetached forks twice, so the program is re-parented and only the short-lived
 * middle child is reaped. findInPath repeats the PATH search for callers that need the full path
 * beforehand.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// The exec argument vector of `argv`, or empty (EINVAL in `err`) when there
// is no program to run.
std::vector<char*> execArgs(const std::vector<std::string>& argv, int* err) {
  // err is cleared to 0 on success, so a caller may read it even when nothing failed.
  if (err) *err = argv.empty() ? EINVAL : 0;
  std::vector<char*> args;
  if (argv.empty()) return args;
  // The pointers point into the caller's strings, so argv must outlive the exec; the const_cast
  // exists only because exec takes char* arrays.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// The errno that a failed exec wrote into the close-on-exec pipe; 0 when
// the pipe closed empty (the exec succeeded). Closes `fd`.
int execError(int fd) {
  int e = 0;
  ssize_t n;
  do {
    // The read is retried after EINTR, so a signal cannot be mistaken for an empty pipe.
    n = ::read(fd, &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // End-of-file and short reads both count as a successful exec.
  return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, int* err, const std::string& workDir,
               const std::string& outputTo) {
  std::vector<char*> args = execArgs(argv, err);
  if (args.empty()) return -1;

  // A close-on-exec pipe tells the parent whether exec failed, and why.
  int fds[2];
  // O_CLOEXEC is set when the pipe is created, so the exec'd program does not inherit either end
  // and the write end closes exactly when exec succeeds.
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
      // O_APPEND keeps what the file already holds and adds the output of each run at its end.
      int out = ::open(outputTo.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      // Any failure while redirecting is reported through the pipe and ends the child with 127
      // before anything runs.
      if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(in, 0) < 0) {
        e = errno;
        ssize_t w = ::write(fds[1], &e, sizeof e);
        (void)w;
        ::_exit(127);
      }
    }
    // A failed chdir is reported as the child's error, and the program is not run.
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
      e = errno;
    } else {
      ::execvp(args[0], args.data());
      e = errno;
    }
    // This is reached only when chdir or execvp failed.
    ssize_t w = ::write(fds[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent closed its own write end just above, so this read ends when the child execs or
  // exits.
  int childErr = execError(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (err) *err = errno;
      return -1;
    }
  }
  if (childErr) {
    if (err) *err = childErr;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9, for example, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool startDetached(const std::vector<std::string>& argv, int* err, const std::string& workDir) {
  std::vector<char*> args = execArgs(argv, err);
  if (args.empty()) return false;

  // The intermediate child forks the program and exits at once, so the
  // program is adopted by init and never waited for here. The pipe carries
  // an exec failure back from the grandchild.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (err) *err = errno;
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    if (err) *err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::setsid();
    pid_t grand = ::fork();
    if (grand < 0) {
      int e = errno;
      ssize_t w = ::write(fds[1], &e, sizeof e);
      (void)w;
      ::_exit(127);
    }
    // The middle child exits at once, and the waitpid below reaps it, so no zombie remains.
    if (grand > 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // The descriptor is closed only when it is not itself one of 0, 1 or 2.
      if (null > 2) ::close(null);
    }
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
      int e = errno;
      ssize_t w = ::write(fds[1], &e, sizeof e);
      (void)w;
      ::_exit(127);
    }
    ::execvp(args[0], args.data());
    int e = errno;
    ssize_t w = ::write(fds[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The grandchild holds the write end until its exec or _exit, so this read reports its exec
  // failure even though the middle child has already exited.
  int childErr = execError(fds[0]);
  if (childErr) {
    if (err) *err = childErr;
    return false;
  }
  return true;
}

std::string findInPath(const std::string& name) {
  // A name containing a slash is checked as given, with no PATH search.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  // When PATH is unset or empty, a fixed list of system directories is searched.
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = rest.find(':');
    // An empty entry means the current directory: a leading colon, "::" or a trailing colon all
    // make it search "./name", as in PATH "/bin:".
    std::string full(colon == 0 || rest.empty() ? std::string_view(".") : rest.substr(0, colon));
    full.push_back('/');
    full.append(name);
    if (::access(full.c_str(), X_OK) == 0) return full;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

bool openWithDefaultApp(const std::string& path) {
  std::string opener = findInPath("xdg-open");
  if (opener.empty()) return false;
  return startDetached({opener, path});
}

}  // namespace platform
