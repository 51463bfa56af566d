// The terminal input decoder over arbitrary bytes: it must never crash,
// never deliver code 0, be idle after a timeout, and read the next key
// right whatever garbage came before (a line error or a stray sequence must
// not leave it out of step).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/term/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::KeyDecoder d;
  std::vector<rt::KeyEvent> keys;
  for (size_t i = 0; i < size; ++i) d.feed(data[i], keys);
  d.flush(keys);
  if (d.pending()) std::abort();
  for (const rt::KeyEvent& k : keys)
    if (k.code == 0) std::abort();

  std::vector<rt::KeyEvent> next;
  d.feed(std::string("\x1b[A"), next);
  if (next.size() != 1 || next[0].code != rt::key::Up || d.pending()) std::abort();
  return 0;
}
