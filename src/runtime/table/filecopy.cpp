#include "runtime/table/filecopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/runtime.h"

namespace rt {

namespace {

ErrorInfo fileError(int genCode, int subCode, const char* what, std::string_view name) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subCode = subCode;
  e.subSystem = "BASE";
  e.description = what;
  e.fileName = Bytes(name);
  e.operation = "COPY FILE";
  e.canRetry = true;
  e.canDefault = true;
  return e;
}

class Fd {
 public:
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
};

}  // namespace

int64_t copyFile(Runtime& rt, const std::string& fromHost, const std::string& toHost,
                 std::string_view fromName, std::string_view toName) {
  Fd in, out;
  if (!rt.retrying(fileError(gen::OPEN, 2011, "Open error", fromName), [&](ErrorInfo& e) {
        in.fd = ::open(fromHost.c_str(), O_RDONLY | O_CLOEXEC);
        e.osCode = errno;
        return in.fd >= 0;
      }))
    return -1;
  if (!rt.retrying(fileError(gen::CREATE, 2012, "Create error", toName), [&](ErrorInfo& e) {
        out.fd = ::open(toHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        e.osCode = errno;
        return out.fd >= 0;
      }))
    return -1;
  std::vector<char> buf(64 * 1024);
  int64_t total = 0;
  for (;;) {
    ssize_t n = 0;
    if (!rt.retrying(fileError(gen::READ, 2015, "Read error", fromName), [&](ErrorInfo& e) {
          do {
            n = ::read(in.fd, buf.data(), buf.size());
          } while (n < 0 && errno == EINTR);
          e.osCode = errno;
          return n >= 0;
        }))
      return -1;
    if (n == 0) return total;
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      ssize_t w = 0;
      if (!rt.retrying(fileError(gen::WRITE, 2016, "Write error", toName), [&](ErrorInfo& e) {
            do {
              w = ::write(out.fd, buf.data() + done, static_cast<size_t>(n) - done);
            } while (w < 0 && errno == EINTR);
            e.osCode = w == 0 ? ENOSPC : errno;
            return w > 0;
          }))
        return -1;
      done += static_cast<size_t>(w);
    }
    total += n;
  }
}

}  // namespace rt
