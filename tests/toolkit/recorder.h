// A headless screen that keeps every screen the program shows, each with
// whether an outside program had run by then (its mark file existed): so a
// test sees what was on the screen while that program worked.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/term/terminal_headless.h"

namespace toolkit::test {

struct Recorder : rt::HeadlessTerminal {
  std::string ranMark;
  std::vector<std::pair<std::string, bool>> shots;
  void refresh() override {
    HeadlessTerminal::refresh();
    std::string d = dump();
    if (shots.empty() || shots.back().first != d)
      shots.emplace_back(d, std::filesystem::exists(ranMark));
  }
  // The screen the outside program ran under: the last one before its mark.
  std::string underTheProgram() const {
    std::string last;
    for (const auto& [d, ran] : shots) {
      if (ran) break;
      last = d;
    }
    return last;
  }
};

}  // namespace toolkit::test
