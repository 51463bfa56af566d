#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/process.h"

namespace platform {
namespace {

// A program run under a full-screen display must not write to the terminal:
// its output goes to the file, stdout and stderr alike, and it reads nothing.
TEST(Processes, OutputCanBeSentToAFile) {
  char tmpl[] = "/tmp/orbek-proc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string log = std::string(tmpl) + "/out.log";
  EXPECT_EQ(
      runProgram({"sh", "-c", "echo ki; echo hiba >&2; read x || echo ures"}, nullptr, {}, log), 0);
  EXPECT_EQ(runProgram({"sh", "-c", "echo masodik"}, nullptr, {}, log), 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ki\nhiba\nures\nmasodik\n");
  int err = 0;
  EXPECT_EQ(runProgram({"true"}, &err, {}, std::string(tmpl) + "/nincs/out.log"), -1);
  EXPECT_NE(err, 0);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace platform
