#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace platform {
namespace {

TEST(Paths, WindowsPathsMapToHostDirectories) {
  PathMap m;
  m.root = "/srv/drive";
  m.drives['A'] = "/media/floppy";
  struct Case {
    const char* in;
    const char* out;
  };
  std::vector<Case> cases = {
      {"\\tevo\\global.dbf", "/srv/drive/tevo/global.dbf"},
      {"\\", "/srv/drive"},
      {"C:\\PRTWRK\\PRTWIN.PRN", "/srv/drive/PRTWRK/PRTWIN.PRN"},
      {"c:\\util\\7za", "/srv/drive/util/7za"},
      {"A:", "/media/floppy"},
      {"a:\\", "/media/floppy"},
      {"A:mentes", "/media/floppy/mentes"},
      {"xxx\\seg2153.dbf", "xxx/seg2153.dbf"},
      {"001.21\\tagalk", "001.21/tagalk"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.toHost(c.in), c.out) << c.in;
}

// A floppy letter the host has not mapped is no directory at all: never the
// drive root, where a backup left with Esc would find the program's tables.
TEST(Paths, UnmappedFloppyDrivesAreNotAvailable) {
  PathMap m;
  m.root = "/srv/drive";
  m.drives['B'] = "/media/b";
  for (const char* p : {"A:", "a:\\", "A:\\orbek21#.zip", "A:mentes"}) {
    EXPECT_EQ(m.toHost(p), "") << p;
    EXPECT_FALSE(m.hasDrive(p[0])) << p;
  }
  EXPECT_EQ(m.toHost("B:\\orbek21#.zip"), "/media/b/orbek21#.zip");
  EXPECT_EQ(m.toHost("C:\\x"), "/srv/drive/x");
  ::unsetenv("ORBEK_DRIVE_A");
  EXPECT_FALSE(driveAvailable("A:"));
  EXPECT_FALSE(driveAvailable("b:\\MENTES"));
  EXPECT_TRUE(driveAvailable("D:\\MENTES"));
  EXPECT_TRUE(driveAvailable("\\MENTES"));
  ::setenv("ORBEK_DRIVE_A", "/media/floppy", 1);
  EXPECT_TRUE(driveAvailable("A:"));
  EXPECT_EQ(hostPath("A:\\orbek21#.zip"), "/media/floppy/orbek21#.zip");
  ::unsetenv("ORBEK_DRIVE_A");
}

TEST(Paths, EnvironmentOverridesTheDefaults) {
  ::setenv("ORBEK_ROOT", "/x/root/", 1);
  ::setenv("ORBEK_DRIVE_D", "/mnt/d", 1);
  EXPECT_EQ(hostPath("\\TEVO"), "/x/root/TEVO");
  EXPECT_EQ(hostPath("C:\\a"), "/x/root/a");
  EXPECT_EQ(hostPath("D:\\MENTES"), "/mnt/d/MENTES");
  ::unsetenv("ORBEK_ROOT");
  ::unsetenv("ORBEK_DRIVE_D");
  // Default root: the parent of the program's directory.
  std::string dir = programDir();
  EXPECT_EQ(hostPath("\\"), dir.substr(0, dir.rfind('/')));
}

TEST(Process, RunsWithAnArgumentVectorNeverAShell) {
  char tmpl[] = "/tmp/orbek-proc-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string marker = dir + "/pwned";
  // A shell would run the second command; an argument vector passes it as text.
  EXPECT_EQ(runProgram({"echo", "x; touch " + marker}), 0);
  EXPECT_FALSE(exists(marker));
  EXPECT_EQ(runProgram({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(runProgram({"sh", "-c", "kill -9 $$"}), 128 + 9);
  int err = 0;
  EXPECT_EQ(runProgram({"/nonexistent/program"}, &err), -1);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(runProgram({"touch", "made"}, nullptr, dir), 0);
  EXPECT_TRUE(exists(dir + "/made"));
  ::unlink((dir + "/made").c_str());
  ::rmdir(dir.c_str());
}

TEST(Files, ResolvesNamesIgnoringCase) {
  char tmpl[] = "/tmp/orbek-case-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  ::mkdir((dir + "/001.21").c_str(), 0777);
  std::ofstream(dir + "/001.21/TAGALK.DBF") << "x";
  EXPECT_EQ(resolvePath(dir + "/001.21/tagalk.dbf"), dir + "/001.21/TAGALK.DBF");
  EXPECT_EQ(resolvePath(dir + "/001.21/UJ.DBF"), dir + "/001.21/uj.dbf");
  // Relative names: the first component is the one on disk too.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_EQ(resolvePath("001.21/Tagalk.dbf"), "001.21/TAGALK.DBF");
  EXPECT_EQ(resolvePath("001.21"), "001.21");
  std::filesystem::current_path(dir + "/001.21");
  EXPECT_EQ(resolvePath("tagalk.DBF"), "TAGALK.DBF");
  std::filesystem::current_path(cwd);
  ::unlink((dir + "/001.21/TAGALK.DBF").c_str());
  ::rmdir((dir + "/001.21").c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace platform
