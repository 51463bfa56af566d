/*
 * Turns a program's code page 852 file name into a host path. It trims trailing blanks, converts
 * to UTF-8, maps any name not starting with '/' through the runtime's drive map, then resolves its
 * case on disk.
 */
#include "runtime/core/hostpath.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/runtime.h"

namespace rt {

std::string hostPath(const Runtime& rt, std::string_view name852, bool asTyped) {
  while (!name852.empty() && name852.back() == ' ') name852.remove_suffix(1);
  std::string name = cp::toUtf8(name852);
  if (!name.empty() && name[0] == '/') {
    for (char& c : name)
      if (c == '\\') c = '/';
  } else {
    name = rt.paths().toHost(name);
  }
  std::string found = platform::resolvePath(name);
  if (asTyped && !platform::exists(found)) {
    // Keeps the resolved directory and re-appends the last component as typed.
    size_t typed = name.rfind('/'), made = found.rfind('/');
    found = found.substr(0, made == std::string::npos ? 0 : made + 1) +
            name.substr(typed == std::string::npos ? 0 : typed + 1);
  }
  return found;
}

}  // namespace rt
