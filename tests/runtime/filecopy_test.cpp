#include "runtime/table/filecopy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/runtime.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The copy's failures reach the handler with the file as the program names
// it; a retry after the cause is removed completes the copy, a default
// gives it up.
TEST(FileCopy, FailuresGoThroughTheHandler) {
  char tmpl[] = "/tmp/orbek-copy-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/src", std::ios::binary) << std::string(100000, 'x') << "end";

  Runtime rt;
  std::vector<ErrorInfo> seen;
  rt.setErrorHandler([&](Runtime&, ErrorInfo& e) {
    seen.push_back(e);
    ErrorAnswer a;
    if (e.genCode == gen::CREATE && e.tries == 1) {
      fs::create_directories(dir + "/sub");  // the cause goes away: retry
      a.kind = ErrorAnswer::Retry;
    } else {
      a.kind = ErrorAnswer::Default;
    }
    return a;
  });
  EXPECT_EQ(copyFile(rt, dir + "/src", dir + "/sub/dst", "SRC", "C:\\SUB\\DST"), 100003);
  EXPECT_EQ(slurp(dir + "/sub/dst"), slurp(dir + "/src"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].genCode, gen::CREATE);
  EXPECT_EQ(seen[0].fileName, "C:\\SUB\\DST");
  EXPECT_TRUE(seen[0].canRetry && seen[0].canDefault);

  seen.clear();
  EXPECT_EQ(copyFile(rt, dir + "/nincs", dir + "/dst2", "NINCS", "DST2"), -1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].genCode, gen::OPEN);
  EXPECT_EQ(seen[0].fileName, "NINCS");
  EXPECT_FALSE(fs::exists(dir + "/dst2"));

  seen.clear();
  EXPECT_EQ(copyFile(rt, dir + "/src", "/dev/full", "SRC", "FULL"), -1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().genCode, gen::WRITE);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace rt
