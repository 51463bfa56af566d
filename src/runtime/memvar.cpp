/*
 * Defines Memvars::find so that it returns nullptr for every name.
 */
#include "runtime/memvar.h"

namespace rt {

Value* Memvars::find(std::string_view) { return nullptr; }

}  // namespace rt
