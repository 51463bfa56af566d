// The registry of functions that run-time expressions may call.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/value.h"

namespace rt {

using Args = std::span<Value>;
using NativeFn = std::function<Value(Runtime&, Args)>;

class Functions {
 public:
  // Names are case-insensitive, as in the language.
  void add(std::string_view name, NativeFn fn);
  const NativeFn* find(std::string_view name) const;

 private:
  std::unordered_map<std::string, NativeFn> map_;
};

}  // namespace rt
