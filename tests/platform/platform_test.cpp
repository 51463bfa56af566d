#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dir.h"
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
  m.drives.erase('B');
  EXPECT_FALSE(m.available("A:"));
  EXPECT_FALSE(m.available("b:\\MENTES"));
  EXPECT_TRUE(m.available("D:\\MENTES"));
  EXPECT_TRUE(m.available("\\MENTES"));
  ::setenv("ORBEK_DRIVE_A", "/media/floppy", 1);
  PathMap env = PathMap::fromEnvironment();
  ::unsetenv("ORBEK_DRIVE_A");
  // Read once: the environment changing afterwards changes nothing.
  EXPECT_TRUE(env.available("A:"));
  EXPECT_EQ(env.toHost("A:\\orbek21#.zip"), "/media/floppy/orbek21#.zip");
}

TEST(Paths, EnvironmentOverridesTheDefaults) {
  ::setenv("ORBEK_ROOT", "/x/root/", 1);
  ::setenv("ORBEK_DRIVE_D", "/mnt/d", 1);
  ::setenv("ORBEK_LPT2", "/dev/usb/lp0", 1);
  PathMap m = PathMap::fromEnvironment();
  ::unsetenv("ORBEK_ROOT");
  ::unsetenv("ORBEK_DRIVE_D");
  ::unsetenv("ORBEK_LPT2");
  EXPECT_EQ(m.toHost("\\TEVO"), "/x/root/TEVO");
  EXPECT_EQ(m.toHost("C:\\a"), "/x/root/a");
  EXPECT_EQ(m.toHost("D:\\MENTES"), "/mnt/d/MENTES");
  EXPECT_EQ(m.port(2), "/dev/usb/lp0");
  EXPECT_EQ(m.port(1), "/x/root/lpt1.prn");
  // Relative names lie in the program's directory, the current one when
  // the map was read.
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(m.home, cwd);
  EXPECT_EQ(m.toHost("xxx\\seg2153.dbf"), cwd + "/xxx/seg2153.dbf");
  EXPECT_EQ(m.inHome("/abs/x"), "/abs/x");
  // Default root: the parent of the program's directory.
  std::string dir = programDir();
  EXPECT_EQ(PathMap::fromEnvironment().toHost("\\"), dir.substr(0, dir.rfind('/')));
}

// Where the program's directory lies below the drive root, it is named
// from there; elsewhere by its last component.
TEST(Paths, TheProgramsDirectoryIsNamedFromTheDriveRoot) {
  PathMap m;
  m.root = "/srv/drive";
  struct Case {
    const char* home;
    const char* named;
  } cases[] = {{"/srv/drive/ORBEK21", "ORBEK21"},
               {"/srv/drive/ORBEK21/teszt", "ORBEK21\\teszt"},
               {"/srv/driveX/ORBEK21", "ORBEK21"},
               {"/elsewhere/orbek", "orbek"}};
  for (const Case& c : cases) {
    m.home = c.home;
    EXPECT_EQ(m.homeFromRoot(), c.named) << c.home;
  }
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

// Fails the n-th call of one kind.
struct FailNth : FaultPlan {
  Op kind;
  int n, seen = 0;
  FailNth(Op k, int at) : kind(k), n(at) {}
  bool allow(Op op, const std::string&, const std::string&) override {
    return op != kind || ++seen != n;
  }
};

TEST(Files, CopyIsAllOrNothing) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/orbek-copy-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  const std::string from = dir + "/job.pdf", to = dir + "/mentes.pdf";
  std::string bytes(150 * 1024, 'a');
  bytes[100000] = 'z';
  std::ofstream(from, std::ios::binary) << bytes;
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* name;
    FaultPlan::Op op;
    int at;
    Copy want;
  };
  const Case cases[] = {
      {"first block written, second refused", FaultPlan::Op::Write, 2, Copy::Write},
      {"last block refused", FaultPlan::Op::Write, 3, Copy::Write},
      {"sync refused", FaultPlan::Op::Sync, 1, Copy::Write},
      {"no fault", FaultPlan::Op::Write, 99, Copy::Done},
  };
  for (const auto& c : cases) {
    FailNth plan(c.op, c.at);
    FaultPlan* old = setFaultPlan(&plan);
    int err = 0;
    Copy got = copyFile(from, to, err);
    setFaultPlan(old);
    EXPECT_EQ(got, c.want) << c.name;
    if (got == Copy::Done) {
      EXPECT_EQ(slurp(to), bytes);
      EXPECT_EQ(err, 0);
    } else {
      EXPECT_FALSE(fs::exists(to)) << c.name;
      EXPECT_EQ(err, EIO) << c.name;
    }
    EXPECT_EQ(slurp(from), bytes) << c.name;
  }
  int err = 0;
  EXPECT_EQ(copyFile(dir + "/nincs.pdf", to, err), Copy::OpenSource);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(copyFile(from, dir + "/nincs/x.pdf", err), Copy::CreateTarget);
  // A copy onto itself would empty the source when the target is created.
  EXPECT_EQ(copyFile(from, dir + "/./job.pdf", err), Copy::CreateTarget);
  EXPECT_EQ(slurp(from), bytes);
  // A filter converts each block.
  EXPECT_EQ(copyFile(from, to, err, [](std::string_view b) { return std::string(b.size(), 'q'); }),
            Copy::Done);
  EXPECT_EQ(slurp(to), std::string(bytes.size(), 'q'));
  fs::remove_all(dir);
}

// The small files the program keeps (the remembered backup place, the
// first-start marker, a PDF directory): a failing disk leaves the old text,
// never half a new one; a missing or unreadable file reads as a failure.
TEST(Files, WholeFilesAreReplacedAtOnceOrNotAtAll) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/orbek-whole-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  const std::string file = dir + "/masdrv.txt";
  int err = 0;
  ASSERT_TRUE(writeWholeFile(file, "D:\\MENTES\x1a", err));
  struct Case {
    const char* name;
    FaultPlan::Op op;
  } cases[] = {{"create refused", FaultPlan::Op::Create},
               {"write refused", FaultPlan::Op::Write},
               {"sync refused", FaultPlan::Op::Sync},
               {"rename refused", FaultPlan::Op::Rename}};
  for (const Case& c : cases) {
    FailNth plan(c.op, 1);
    FaultPlan* old = setFaultPlan(&plan);
    EXPECT_FALSE(writeWholeFile(file, "E:\\UJ\x1a", err)) << c.name;
    setFaultPlan(old);
    std::string text;
    EXPECT_TRUE(readWholeFile(file, text)) << c.name;
    EXPECT_EQ(text, "D:\\MENTES\x1a") << c.name;
    EXPECT_EQ(listFiles(dir), std::vector<std::string>{"masdrv.txt"}) << c.name;
  }
  {
    // Renamed, but the directory not made durable: said so, the new text in.
    FailNth plan(FaultPlan::Op::SyncDir, 1);
    FaultPlan* old = setFaultPlan(&plan);
    EXPECT_FALSE(writeWholeFile(file, "E:\\UJ\x1a", err));
    setFaultPlan(old);
    std::string now;
    EXPECT_TRUE(readWholeFile(file, now));
    EXPECT_EQ(now, "E:\\UJ\x1a");
    EXPECT_TRUE(writeWholeFile(file, "D:\\MENTES\x1a", err));
  }
  std::string text = "stale";
  EXPECT_FALSE(readWholeFile(dir + "/nincs.txt", text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(readWholeFile(dir, text));  // a directory is no file
  ASSERT_TRUE(readWholeFile(file, text, 3));
  EXPECT_EQ(text, "D:\\");

  // Directories: made with their parents; a missing one lists as ENOENT.
  EXPECT_TRUE(makeDirectories(dir + "/a/b/c"));
  EXPECT_TRUE(isDirectory(dir + "/a/b/c"));
  EXPECT_FALSE(makeDirectories(file + "/x"));
  listFiles(dir + "/nincs", &err);
  EXPECT_EQ(err, ENOENT);
  listFiles(dir, &err);
  EXPECT_EQ(err, 0);

  // An output stream appends or starts anew; a refused write says how much
  // went out, so a retry goes on after it.
  File out;
  ASSERT_TRUE(out.openOutput(dir + "/lpt1.prn", true, err));
  EXPECT_TRUE(out.write("ab", 2));
  ASSERT_TRUE(out.openOutput(dir + "/lpt1.prn", true, err));
  EXPECT_TRUE(out.write("cd", 2));
  {
    FailNth plan(FaultPlan::Op::Write, 1);
    FaultPlan* old = setFaultPlan(&plan);
    size_t wrote = 99;
    EXPECT_FALSE(out.write("ef", 2, &wrote));
    EXPECT_EQ(wrote, 0u);
    setFaultPlan(old);
  }
  out.close();
  ASSERT_TRUE(readWholeFile(dir + "/lpt1.prn", text));
  EXPECT_EQ(text, "abcd");
  ASSERT_TRUE(out.openOutput(dir + "/lpt1.prn", false, err));
  out.close();
  EXPECT_EQ(regularFileSize(dir + "/lpt1.prn"), 0);
  EXPECT_EQ(regularFileSize(dir), -1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
