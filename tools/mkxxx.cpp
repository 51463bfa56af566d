// Builds the shipped tables: every <name>.txt of a source directory becomes
// <name>.dbf (lower case) in the target directory.
//   mkxxx <source dir> <target dir>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "store/shipped.h"

// Exit codes: 2 for a wrong call, 1 for anything that fails later. The run stops at the first
// table that fails, and tables already written stay in the target directory.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::cerr << "usage: mkxxx <source dir> <target dir>\n";
    return 2;
  }
  const fs::path src = argv[1], dst = argv[2];
  std::error_code ec;
  // The error_code overload reports failure instead of throwing. A target directory that already
  // exists is not an error.
  fs::create_directories(dst, ec);
  if (ec) {
    std::cerr << "mkxxx: cannot create " << dst << ": " << ec.message() << "\n";
    return 1;
  }
  std::vector<fs::path> inputs;
  // A missing or unreadable source directory sets ec and ends the loop. It is then reported as "no
  // tables", the same message as a directory without any .txt file.
  for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".txt") inputs.push_back(it->path());
  if (ec || inputs.empty()) {
    std::cerr << "mkxxx: no tables in " << src << "\n";
    return 1;
  }
  // Directory order is unspecified, so sorting fixes the order in which tables are built and which
  // failure is reported first.
  std::sort(inputs.begin(), inputs.end());
  rt::Runtime rt;
  for (const fs::path& in : inputs) {
    // The file is read as raw bytes. A file that cannot be opened reaches the parser as empty
    // text.
    std::ifstream f(in, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    store::ShippedTable t;
    std::string error;
    if (!store::parseShippedTable(text, t, error)) {
      std::cerr << in.string() << ": " << error << "\n";
      return 1;
    }
    // The output name is the lower-cased stem, so Megye.txt becomes megye.dbf.
    std::string name = in.stem().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Writing can also throw, so both ways out print the failing input's path.
    try {
      if (!store::writeShippedTable(rt, t, (dst / (name + ".dbf")).string(), error)) {
        std::cerr << in.string() << ": " << error << "\n";
        return 1;
      }
    } catch (const std::exception& e) {
      std::cerr << in.string() << ": " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
