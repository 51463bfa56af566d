/*
 * Checks that startDetached runs a program without waiting for it and without a shell, and that
 * openWithDefaultApp finds xdg-open through PATH. The Detached fixture gives each test a fresh
 * temporary directory, then restores PATH and deletes the directory. The child scripts write to a
 * temporary name and rename it, so waitAndRead sees only a finished file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string waitAndRead(const std::string& path) {
  // Polls up to 500 times at 10 ms, about five seconds; if the file never appears, the failed
  // stream yields an empty string.
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Detached : public ::testing::Test {
 protected:
  Detached() {
    char tmpl[] = "/tmp/orbek-detach-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // An unset PATH leaves oldPath empty, so the destructor sets PATH to an empty string.
    if (const char* p = getenv("PATH")) oldPath = p;
  }
  ~Detached() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }
  std::string dir, oldPath;
};

// Started without waiting and without a shell: the arguments arrive as
// they are, metacharacters included; a missing program is reported.
TEST_F(Detached, StartsWithoutWaitingOrAShell) {
  std::string out = dir + "/args";
  auto t0 = std::chrono::steady_clock::now();
  // Under sh -c, out becomes $0 and the remaining arguments become "$@".
  ASSERT_TRUE(startDetached({"sh", "-c",
                             "sleep 0.3; printf '%s|' \"$@\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
                             out, "a b", "$(x);"}));
  // The child sleeps 0.3 s, so returning within 250 ms shows the call did not wait.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
  EXPECT_EQ(waitAndRead(out), "a b|$(x);|");
  int err = 0;
  EXPECT_FALSE(startDetached({dir + "/nincs"}, &err));
  EXPECT_NE(err, 0);
}

// The default application is xdg-open, found in PATH; without it nothing
// is started.
TEST_F(Detached, OpensWithXdgOpenWhenPresent) {
  // PATH now holds only the empty temporary directory, so xdg-open cannot be found.
  setenv("PATH", dir.c_str(), 1);
  EXPECT_EQ(findInPath("xdg-open"), "");
  EXPECT_FALSE(openWithDefaultApp("/x.pdf"));
  std::string fake = dir + "/xdg-open";
  std::ofstream(fake) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir << "/opened.tmp'\nmv '" << dir
                      << "/opened.tmp' '" << dir << "/opened'\n";
  // owner_all makes the fake script executable, which PATH lookup needs.
  fs::permissions(fake, fs::perms::owner_all);
  setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(findInPath("xdg-open"), fake);
  EXPECT_TRUE(openWithDefaultApp("/a b/x.pdf"));
  EXPECT_EQ(waitAndRead(dir + "/opened"), "/a b/x.pdf");
}

}  // namespace
}  // namespace platform
