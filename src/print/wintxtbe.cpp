// The Windows text conversion of a print file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "print/internal.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace print {

using namespace rt::literals;
using detail::pad;
using detail::trim;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd;
};

// The base name of a file as the program names it.
rt::Bytes baseName(const rt::Bytes& file) {
  size_t s = file.find_last_of("\\/:");
  return s == rt::Bytes::npos ? file : file.substr(s + 1);
}

// Copies in 512-byte blocks, each converted; false after a short write.
bool convertCopy(int in, int out) {
  char buf[512];
  for (;;) {
    ssize_t n;
    do {
      n = ::read(in, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return true;
    std::string block = K852WIN(std::string_view(buf, static_cast<size_t>(n)));
    size_t done = 0;
    while (done < block.size()) {
      ssize_t w = ::write(out, block.data() + done, block.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
  }
}

// True when the path names the file already open as `fd` (same device and
// inode), whatever name it is reached by.
bool sameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

void WINTXTBE(rt::Runtime& rt, const rt::Bytes& file) {
  RT_ROUTINE(rt, "WINTXTBE");
  rt::Screen& s = rt.screen();
  rt::CursorShape oldCursor = s.cursor();
  rt::Bytes dir = pad(rt::cp::upper(detail::currentDirWithDrive(rt)), 30);
  rt::Bytes base = baseName(file);
  rt::Bytes name = pad(base.substr(0, base.size() >= 4 ? base.size() - 4 : 0) + ".txt", 30);

  toolkit::WOPENC(rt, 7, 13, 17, 67);
  toolkit::WOPENC(rt, 9, 15, 15, 65, rt::frame::kDouble, "Konvertálás windows-os TXT fájlba"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  RT_LINE();
  rt::GetList fields;
  {
    rt::Bytes label = "Alkönyvtár:"_852;
    s.say(top + 1, left + 2, label);
    fields.push_back(std::make_shared<rt::Get>(
        rt, rt::bytesGet(top + 1, left + 2 + static_cast<int>(label.size()) + 1, "ALK", dir)));
    label = "Fájl név  :"_852;
    s.say(top + 3, left + 2, label);
    fields.push_back(std::make_shared<rt::Get>(
        rt, rt::bytesGet(top + 3, left + 2 + static_cast<int>(label.size()) + 1, "FNEV", name)));
  }
  for (auto& g : fields) g->display(rt);
  s.setCursor(rt::CursorShape::Normal);
  rt.gets().readModal(fields);
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    RT_LINE();
    rt::Bytes shown = trim(name);
    Fd in(::open(hostFile(file).c_str(), O_RDONLY | O_CLOEXEC));
    rt::Bytes target = trim(dir) + "\\" + shown;
    if (in.fd < 0) {
      toolkit::KERDEZ(rt, trim(file) + " fájl nem olvasható"_852, {"Kilépés"_852});
    } else if (sameFile(in.fd, hostFile(target))) {
      // Truncating the target would empty the file being converted (the
      // viewer shows "fajlok.txt", whose proposed name is itself).
      toolkit::KERDEZ(rt, shown + " fájl nem írható felül: ez a konvertálandó fájl"_852,
                      {"Kilépés"_852});
    } else {
      Fd out(::open(hostFile(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (out.fd < 0)
        toolkit::KERDEZ(rt, shown + " fájl nem hozható létre"_852, {"Kilépés"_852});
      else if (!convertCopy(in.fd, out.fd))
        toolkit::KERDEZ(rt, shown + " fájl írási hiba"_852, {"Kilépés"_852});
    }
  }
  toolkit::WCLOSEC(rt);
  toolkit::WCLOSEC(rt);
  s.setCursor(oldCursor);
}

}  // namespace print
