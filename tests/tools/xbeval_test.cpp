// Runs the built xbeval program as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs the xbeval program from the build tree through a shell, once per call, and checks what it
// prints and how it exits. xbeval() builds the command line with stderr joined to stdout and reads
// everything back into a Result, and quoted() makes one expression a single shell word. The tests
// compare the printed text of good expressions, and the exit status and message of bad ones.
struct Result {
  std::string out;  // stdout and stderr together
  int status = -1;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Each single quote becomes '\'' to close the quoted word, add an escaped quote and reopen it:
  // ab'c gives 'ab'\''c'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Result xbeval(const std::string& args) {
  Result r;
  std::string cmd = std::string(ORBEK_BINARY_DIR) + "/tools/xbeval " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  // A program killed by a signal leaves status -1, as does a failed popen, and no test expects -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(Xbeval, PrintsResultsAsTheQuestionMarkShowsThem) {
  struct {
    const char* expr;
    const char* out;
  } cases[] = {
      {"1+2*3", "7\n"},
      {"10/4", "2.50\n"},
      {"-1.5", "-1.5\n"},
      {"'ab  '-'cd'+'|'", "abcd  |\n"},
      {"0d20210301-1", "2021.02.28\n"},  // the program's date format
      {".T..AND.'M'$'MK'", ".T.\n"},
      {"NIL", "NIL\n"},
      {"{1,2}", "{...}\n"},
      {"'árvíztűrő'", "árvíztűrő\n"},
      {"TYPE('nincs()')", "UI\n"},
  };
  for (const auto& c : cases) {
    Result r = xbeval(quoted(c.expr));
    EXPECT_EQ(r.status, 0) << c.expr << ": " << r.out;
    EXPECT_EQ(r.out, c.out) << c.expr;
  }
}

TEST(Xbeval, JoinsItsArguments) {
  // Left unquoted on purpose: the shell hands over three arguments, and the program must join them
  // into 2*21.
  Result r = xbeval("2 '*' 21");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "42\n");
}

TEST(Xbeval, BadExpressionsExitWithStatusOne) {
  struct {
    const char* expr;
    const char* says;
  } cases[] = {{"1+", "Syntax error"},
               {"1/0", "Zero divisor"},
               {"nincs", "Variable does not exist"},
               {"NINCS()", "Undefined function"}};
  for (const auto& c : cases) {
    Result r = xbeval(quoted(c.expr));
    EXPECT_EQ(r.status, 1) << c.expr;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.expr << ": " << r.out;
  }
}

}  // namespace
