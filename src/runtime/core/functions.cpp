/*
 * Registers native functions under an upper-cased copy of each name, so lookups ignore case.
 */
#include "runtime/core/functions.h"

#include <cctype>

namespace rt {

namespace {
std::string key(std::string_view name) {
  std::string k(name);
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}
}  // namespace

void Functions::add(std::string_view name, NativeFn fn) {
  // Adding a name again, in any case, replaces its function.
  map_[key(name)] = std::move(fn);
}

const NativeFn* Functions::find(std::string_view name) const {
  auto it = map_.find(key(name));
  return it == map_.end() ? nullptr : &it->second;
}

}  // namespace rt
