// The text-file viewer over any bytes: the file is cut into the scratch
// table's slices, browsed, searched and left; whatever the bytes, the
// scratch table is gone afterwards and the first line shows its first
// slices.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "print/viewer.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_headless.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("fuzzviewer-" + std::to_string(getpid()));
    fs::create_directories(d);
    fs::current_path(d);
    return d;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream("in.txt", std::ios::binary) << bytes;

  rt::Runtime rt;
  rt.screen().setBackend(std::make_shared<rt::HeadlessTerminal>());
  auto keys = std::make_shared<rt::ScriptedKeys>();
  rt.keyboard().setSource(keys);
  // The first byte picks the line length; the search looks for the next few.
  int lineLen = size ? data[0] % 160 : 0;
  keys->key(rt::key::Down).key(rt::key::PgDn).key(rt::key::Right).key('K');
  keys->type(size > 1 ? bytes.substr(1, 3) : std::string())
      .key(rt::key::Enter)
      .key(' ')
      .key(rt::key::Esc);
  try {
    print::README_BG(rt, "in.txt", lineLen);
  } catch (const rt::KeyScriptExhausted&) {
    // A search text that ended the read early leaves keys unread: fine.
  }
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("tmp", 0) == 0) std::abort();
  if (rt.areas().cur() != nullptr) std::abort();
  return 0;
}
