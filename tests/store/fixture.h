// A program directory made at test time from the shipped tables, a runtime
// on the headless screen, and a key script that can look at the screen or
// let real time pass when the program waits.
#pragma once

#include <gtest/gtest.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "toolkit/errorsys.h"

namespace store::test {

using namespace rt::literals;
namespace fs = std::filesystem;

constexpr int kEnter = 13, kEsc = 27, kDown = 24, kUp = 5;

class Script : public rt::KeySource {
 public:
  Script& key(int code) {
    items_.push_back({Kind::Key, rt::KeyEvent{code, false}, {}});
    return *this;
  }
  Script& type(std::string_view text852) {
    for (unsigned char c : text852) key(c);
    return *this;
  }
  // Runs when the program next waits for a key.
  Script& look(std::function<void()> fn) {
    items_.push_back({Kind::Look, {}, std::move(fn)});
    return *this;
  }
  // The next timed waits run out for real, `n` of them.
  Script& idle(int n = 1) {
    for (int i = 0; i < n; ++i) items_.push_back({Kind::Idle, {}, {}});
    return *this;
  }
  size_t left() const { return items_.size(); }
  int waits() const { return waits_; }

  std::optional<rt::KeyEvent> wait(int timeoutMs) override {
    if (timeoutMs != 0) ++waits_;
    while (!items_.empty() && items_.front().kind == Kind::Look) {
      if (timeoutMs == 0) return std::nullopt;
      auto fn = std::move(items_.front().look);
      items_.pop_front();
      fn();
    }
    if (items_.empty()) {
      if (timeoutMs == 0) return std::nullopt;
      throw rt::KeyScriptExhausted();
    }
    if (items_.front().kind == Kind::Idle) {
      if (timeoutMs == 0) return std::nullopt;
      if (timeoutMs < 0) throw rt::KeyScriptExhausted();
      items_.pop_front();
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return std::nullopt;
    }
    rt::KeyEvent k = items_.front().k;
    items_.pop_front();
    return k;
  }

 private:
  enum class Kind { Key, Look, Idle };
  struct Item {
    Kind kind;
    rt::KeyEvent k;
    std::function<void()> look;
  };
  std::deque<Item> items_;
  int waits_ = 0;
};

struct StoreFixture : ::testing::Test {
  rt::Runtime rt;
  std::shared_ptr<rt::HeadlessTerminal> term = std::make_shared<rt::HeadlessTerminal>();
  std::shared_ptr<Script> keys = std::make_shared<Script>();
  fs::path dir;
  fs::path oldCwd;
  std::ostringstream diagnostics;

  void SetUp() override {
    oldCwd = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "orbek-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = fs::path(tmpl) / "ORBEK21";
    fs::create_directories(dir);
    fs::current_path(dir);
    rt.setPaths(platform::PathMap::fromEnvironment());
    rt.applyProgramSettings();
    rt.screen().setBackend(term);
    rt.keyboard().setSource(keys);
    toolkit::ERRORSYS(rt);
    toolkit::errorSettings(rt).err = &diagnostics;
    toolkit::errorSettings(rt).logDir = dir.string();
    rt.memvars().declarePublic("EV") = rt::Value::str("21");
  }
  void TearDown() override {
    rt.areas().closeAll();
    fs::current_path(oldCwd);
    rt.setPaths(platform::PathMap::fromEnvironment());
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
  }

  // The shipped tables as the build made them.
  static fs::path shippedDir() {
    const char* b = std::getenv("ORBEK_BINARY_DIR");
    return fs::path(b ? b : ORBEK_BINARY_DIR) / "xxx";
  }
  void copyShipped() {
    // As the seeding does: the mapping tables stay in "xxx".
    for (const auto& e : fs::directory_iterator(shippedDir()))
      if (!e.path().filename().string().starts_with("seg"))
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  }

  // A table made on the spot: fields "name type len dec" and rows.
  void makeTable(const std::string& name, const rt::Structure& s,
                 const std::vector<std::vector<rt::Value>>& rows) {
    ASSERT_TRUE(rt::createTable(rt, name + ".dbf", s));
    rt::OpenOptions o;
    o.shared = false;
    o.newArea = true;
    ASSERT_TRUE(rt.areas().use(name, o));
    rt::WorkArea& a = rt.areas().used();
    for (const auto& r : rows) {
      a.appendBlank();
      for (size_t i = 0; i < r.size(); ++i) a.put(static_cast<int>(i), r[i]);
    }
    a.commit();
    rt.areas().close();
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  std::string row(int r) const {
    std::string s = term->rowText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// Another seat: a child process that opens a table and holds it (exclusive,
// a record lock or a file lock) until told to let go or until it has held
// it for `holdMs`.
class OtherSeat {
 public:
  enum class Hold { Exclusive, Record, File };
  OtherSeat(const std::string& table, Hold how, int holdMs = 10000) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      int status = 1;
      {
        rt::Runtime r;
        rt::OpenOptions o;
        o.shared = how != Hold::Exclusive;
        if (r.areas().use(table, o)) {
          rt::WorkArea& a = r.areas().used();
          bool ok = how == Hold::Exclusive || (how == Hold::Record ? a.rlock(1) : a.flock());
          if (ok) {
            status = 0;
            char c = 'r';
            if (::write(ready[1], &c, 1) != 1) status = 1;
            // Waits for the parent (pipe closed) or the time limit.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(go[0], &set);
            timeval tv{holdMs / 1000, (holdMs % 1000) * 1000};
            select(go[0] + 1, &set, nullptr, nullptr, &tv);
          }
        }
      }
      _exit(status);
    }
    close(ready[1]);
    close(go[0]);
    goFd_ = go[1];
    char c = 0;
    ready_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  bool ready() const { return ready_; }
  void release() {
    if (goFd_ >= 0) close(goFd_);
    goFd_ = -1;
  }
  ~OtherSeat() {
    release();
    if (pid_ > 0) {
      int st = 0;
      waitpid(pid_, &st, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int goFd_ = -1;
  bool ready_ = false;
};

}  // namespace store::test
