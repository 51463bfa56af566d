#include <fcntl.h>

#include "fixture.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/hostpath.h"
#include "runtime/faulty_disk.h"
#include "store/backup.h"
#include "store/netuse.h"
#include "store/shipped.h"
#include "store/upgrade.h"
#include "toolkit/recorder.h"

namespace store::test {
namespace {

// The names inside an archive, as "7za l -slt" lists them.
std::vector<std::string> archiveEntries(const fs::path& archive) {
  fs::path out = archive.parent_path() / "list.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execlp("7za", "7za", "l", "-slt", archive.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  std::vector<std::string> names;
  std::ifstream in(out);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (line.rfind("Path = ", 0) != 0) continue;
    if (first) {  // the archive itself
      first = false;
      continue;
    }
    names.push_back(line.substr(7));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct BackupTest : StoreFixture {
  fs::path drive;
  void SetUp() override {
    StoreFixture::SetUp();
    drive = dir.parent_path() / "drive_d";
    fs::create_directories(drive);
    setenv("ORBEK_DRIVE_D", drive.c_str(), 1);
    rt.setPaths(platform::PathMap::fromEnvironment());
    copyShipped();
    write(dir / "vallal.ntx", "index");
    write(dir / "hibauzen.dbh", "log");
    write(dir / "m30.pdf", "pdf");
    fs::create_directories(dir / "xxx");
    write(dir / "xxx" / "vallal.dbf", "shipped");
  }
  void TearDown() override {
    unsetenv("ORBEK_DRIVE_D");
    rt.setPaths(platform::PathMap::fromEnvironment());
    StoreFixture::TearDown();
  }
  // Igen, the location typed, and Igen to create it.
  void answerBackup(const char* location, bool createDir = true) {
    keys->key(kEnter).type(location).key(kEnter);
    if (createDir) keys->key(kEnter);
  }
};

TEST_F(BackupTest, ArchiveHoldsTablesNoIndex) {
  write(dir / "gond.baj", "");
  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  EXPECT_EQ(keys->left(), 0u);
  fs::path archive = drive / "MENTES" / "orbek21#.zip";
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_EQ(archiveEntries(archive),
            (std::vector<std::string>{"eltar21.dbf", "hibauzen.dbh", "konstans.dbf", "kozter.dbf",
                                      "m30.pdf", "orbek21.dbf", "vallal.dbf"}));
  EXPECT_FALSE(fs::exists(dir / "gond.baj"));
  EXPECT_EQ(slurp(dir / "masdrv.txt"), "D:\\MENTES\x1a");
}

TEST_F(BackupTest, DeclinedBackupTouchesNothing) {
  write(dir / "gond.baj", "");
  keys->key(kDown).key(kEnter);
  EXPECT_FALSE(ADATMENTES(rt));
  EXPECT_TRUE(fs::exists(dir / "gond.baj"));
  EXPECT_FALSE(fs::exists(dir / "masdrv.txt"));
}

TEST_F(BackupTest, FailingArchiverIsReported) {
  backupSettings(rt).archiver = (dir / "nincs" / "7za").string();
  fs::create_directories(drive / "MENTES");
  std::string message;
  answerBackup("D:\\MENTES", false);
  keys->look([&] { message = term->dump(); }).key(kEnter);
  EXPECT_FALSE(ADATMENTES(rt));
  EXPECT_NE(message.find("A mentés nem sikerült!"), std::string::npos);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_FALSE(fs::exists(drive / "MENTES" / "orbek21#.zip"));
}

TEST_F(BackupTest, RestoreBringsTablesBackAndLeavesTheMarker) {
  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  std::string vallal = slurp(dir / "vallal.dbf");
  write(dir / "vallal.dbf", "changed");
  fs::remove(dir / "kozter.dbf");
  // Igen; the remembered location is offered, Enter takes it.
  keys->key(kEnter).key(kEnter);
  ASSERT_TRUE(ADATTOLTES(rt));
  EXPECT_EQ(slurp(dir / "vallal.dbf"), vallal);
  EXPECT_TRUE(fs::exists(dir / "kozter.dbf"));
  EXPECT_EQ(slurp(dir / "gond.baj"), "Mentés visszatöltése"_852 + "\x1a");
}

// Without a durable crash marker an interrupted restore would leave the old
// indexes trusted: whichever step of writing it fails (create, write, sync,
// rename, the directory's sync), the restore does not begin, and the
// operator is told.
TEST_F(BackupTest, RestoreWithoutItsCrashMarkerDoesNotBegin) {
  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  write(dir / "vallal.dbf", "changed");
  struct MarkerRefused : platform::FaultPlan {
    int failAt, seen = 0;
    bool marker = false;  // the directory syncs before it are other files'
    explicit MarkerRefused(int n) : failAt(n) {}
    bool allow(Op op, const std::string& path, const std::string&) override {
      // The marker is written beside itself ("gond.baj.~pid") and renamed.
      bool ours = path.find("gond.baj") != std::string::npos;
      marker = marker || ours;
      if (op == Op::Unlock || op == Op::Remove || (op == Op::SyncDir ? !marker : !ours))
        return true;
      return ++seen != failAt;
    }
  };
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    MarkerRefused plan(n);
    std::string message;
    keys->key(kEnter).key(kEnter);
    keys->look([&] { message = term->dump(); }).key(kEnter);
    platform::FaultPlan* old = platform::setFaultPlan(&plan);
    bool restored = ADATTOLTES(rt);
    platform::setFaultPlan(old);
    if (plan.seen < n) {
      // Every step of the marker done: this run restored.
      EXPECT_EQ(n, 6);
      EXPECT_TRUE(restored);
      EXPECT_NE(slurp(dir / "vallal.dbf"), "changed");
      break;
    }
    EXPECT_FALSE(restored);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_NE(message.find("gond.baj fájl nem hozható létre"), std::string::npos) << message;
    EXPECT_EQ(slurp(dir / "vallal.dbf"), "changed");
  }
}

// The program stops after the archiver put the saved tables back but before
// their indexes were rebuilt: the marker it left has the next lone start
// rebuild them, so the indexes of the newer data are not trusted.
TEST_F(BackupTest, RestoreCutShortHasTheNextStartRebuildEveryIndex) {
  fs::remove(dir / "vallal.ntx");
  INDEXELES(rt);
  auto addCompany = [&](const char* vkod) {
    rt::OpenOptions o;
    o.shared = false;
    o.indexes = {"vallal"};
    rt.areas().select(1);
    ASSERT_TRUE(rt.areas().use("vallal", o));
    rt::WorkArea& a = rt.areas().used();
    ASSERT_TRUE(a.appendBlank());
    a.put(a.fieldPos("VKOD") - 1, rt::Value::str(vkod));
    rt.areas().closeAll();
  };
  auto vallalIndex = [&] {
    rt::OpenOptions o;
    o.shared = false;
    o.indexes = {"vallal"};
    rt.areas().select(1);
    EXPECT_TRUE(rt.areas().use("vallal", o));
    std::string problem = rt::test::indexProblem(rt.areas().used(), 1);
    rt.areas().closeAll();
    return problem;
  };
  addCompany("1");
  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  addCompany("2");
  keys->key(kEnter).key(kEnter);
  ASSERT_TRUE(ADATTOLTES(rt));   // and no UJRAINDEX after it
  EXPECT_NE(vallalIndex(), "");  // the index still has the company saved after
  EXPECT_EQ(slurp(dir / "gond.baj"), "Mentés visszatöltése"_852 + "\x1a");

  upgradeTables(rt);  // the next start, alone
  rt.areas().closeAll();
  EXPECT_EQ(vallalIndex(), "");
}

TEST_F(BackupTest, MissingArchiveIsReportedOnRestore) {
  fs::create_directories(drive / "URES");
  std::string message;
  keys->key(kEnter).type("D:\\URES").key(kEnter);
  keys->look([&] { message = term->dump(); }).key(kEnter);
  EXPECT_FALSE(ADATTOLTES(rt));
  EXPECT_NE(message.find("A visszatöltés nem sikerült!"), std::string::npos);
}

TEST_F(BackupTest, DeclinedRestoreStillRebuildsEveryIndex) {
  keys->key(kDown).key(kEnter);
  EXPECT_FALSE(restoreAndReindex(rt));
  rt.areas().closeAll();
  EXPECT_NE(slurp(dir / "vallal.ntx"), "index");
  for (const char* f : {"vallal.ntx", "eltar21.ntx", "orbek21.ntx", "orbek212.ntx"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  EXPECT_FALSE(fs::exists(dir / "gond.baj"));
}

// A backup directory with an accent is one directory for every routine that
// names it: the backup, the restore, the deletion of files in it and any
// other file name that leads there.
TEST_F(BackupTest, AccentedDirectoryIsOneDirectoryForEveryone) {
  const fs::path mentes = drive / "MENTÉS";  // as the operator made it on the host
  fs::create_directories(mentes);
  const rt::Bytes loc = "D:\\MENTÉS"_852;
  answerBackup(loc.c_str(), false);
  ASSERT_TRUE(ADATMENTES(rt));
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_TRUE(fs::exists(mentes / "orbek21#.zip"));
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 1);
  EXPECT_EQ(rt::hostPath(rt, loc), mentes.string());
  EXPECT_EQ(rt::hostPath(rt, loc + "\\ORBEK21#.ZIP"), (mentes / "orbek21#.zip").string());
  write(dir / "vallal.dbf", "changed");
  keys->key(kEnter).key(kEnter);  // Igen; the remembered location
  ASSERT_TRUE(ADATTOLTES(rt));
  EXPECT_NE(slurp(dir / "vallal.dbf"), "changed");
  write(mentes / "regi.ntx", "index");
  EXPECT_TRUE(DELCSILL2(rt, loc, "*.ntx"));
  EXPECT_FALSE(fs::exists(mentes / "regi.ntx"));
}

TEST_F(BackupTest, LocationDialogRefusesBlanksAndMissingDirectories) {
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(term->dump()); };
  // A blank inside the name; then a missing directory for a restore; then
  // Esc, which gives the floppy drive.
  keys->type("D:\\ADAT MENTES").key(kEnter).look(look).key(kEnter);
  keys->type("D:\\NINCS").key(kEnter).look(look).key(kEnter);
  keys->key(kEsc);
  EXPECT_EQ(MELYFLOPPY(rt, false), "A:");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("A könyvtárnévben szóköz nem lehet!"), std::string::npos);
  EXPECT_NE(seen[1].find("A megadott könyvtár nem létezik!"), std::string::npos);
  EXPECT_NE(seen[1].find("Mentés helye"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "masdrv.txt"));
  EXPECT_EQ(keys->left(), 0u);
}

// The floppy letters: the drive root of the host is no floppy. Unmapped, a
// backup or restore there (Esc in the location window gives "A:") is
// refused with a word and touches nothing; mapped through ORBEK_DRIVE_A, it
// works there after the disk prompt, and Esc at that prompt gives up.
TEST_F(BackupTest, FloppyDriveOnlyWhereTheHostMapsIt) {
  fs::path root = dir.parent_path(), floppy = root / "floppy";
  setenv("ORBEK_ROOT", root.c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  // An archive in the drive root that must not come back over the tables.
  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  fs::copy_file(drive / "MENTES" / "orbek21#.zip", root / "orbek21#.zip");
  fs::remove(dir / "masdrv.txt");
  write(dir / "vallal.dbf", "newer data");
  write(dir / "gond.baj", "");

  struct Case {
    const char* name;
    bool mapped, backup, escAtDisk;
  };
  const Case cases[] = {
      {"backup, unmapped", false, true, false},
      {"restore, unmapped", false, false, false},
      {"backup, mapped, Esc at the disk", true, true, true},
      {"restore, mapped, Esc at the disk", true, false, true},
      {"backup, mapped", true, true, false},
      {"restore, mapped", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mapped)
      setenv("ORBEK_DRIVE_A", floppy.c_str(), 1);
    else
      unsetenv("ORBEK_DRIVE_A");
    rt.setPaths(platform::PathMap::fromEnvironment());
    fs::create_directories(floppy);
    std::string seen;
    keys->key(kEnter).key(kEsc).look([&] { seen = term->dump(); });
    keys->key(c.escAtDisk ? kEsc : kEnter);
    bool done = c.backup ? ADATMENTES(rt) : ADATTOLTES(rt);
    EXPECT_EQ(keys->left(), 0u);
    bool works = c.mapped && !c.escAtDisk;
    EXPECT_EQ(done, works);
    if (!c.mapped) {
      EXPECT_NE(seen.find("A(z) A: meghajtó nem érhető el!"), std::string::npos) << seen;
      EXPECT_NE(seen.find(c.backup ? "Mentés nem készült." : "Az adatok nem változtak."),
                std::string::npos)
          << seen;
    } else {
      EXPECT_NE(seen.find("Helyezze be az adatlemezt!"), std::string::npos) << seen;
    }
    if (!works) {
      EXPECT_EQ(slurp(dir / "vallal.dbf"), "newer data");
      EXPECT_EQ(slurp(dir / "gond.baj"), "");
      EXPECT_FALSE(fs::exists(floppy / "orbek21#.zip"));
    } else if (c.backup) {
      EXPECT_TRUE(fs::exists(floppy / "orbek21#.zip"));
      EXPECT_FALSE(fs::exists(dir / "gond.baj"));
      write(dir / "vallal.dbf", "changed after the backup");
    } else {
      EXPECT_EQ(slurp(dir / "vallal.dbf"), "newer data");
      EXPECT_EQ(slurp(dir / "gond.baj"), "Mentés visszatöltése"_852 + "\x1a");
    }
    EXPECT_FALSE(fs::exists(dir / "masdrv.txt"));
  }
  unsetenv("ORBEK_DRIVE_A");
  rt.setPaths(platform::PathMap::fromEnvironment());
  unsetenv("ORBEK_ROOT");
  rt.setPaths(platform::PathMap::fromEnvironment());
}

// While the archiver runs, a box says so; the screen comes back after it.
TEST_F(BackupTest, BoxShowsWhileTheArchiverWorks) {
  auto rec = std::make_shared<toolkit::test::Recorder>();
  rt.screen().setBackend(rec);
  fs::path stand = dir.parent_path() / "7za-stand-in";
  write(stand, "#!/bin/sh\ntouch \"$0.ran\"\nexec 7za \"$@\"\n");
  fs::permissions(stand, fs::perms::owner_all);
  backupSettings(rt).archiver = stand.string();
  rec->ranMark = stand.string() + ".ran";

  answerBackup("D:\\MENTES");
  ASSERT_TRUE(ADATMENTES(rt));
  std::string under = rec->underTheProgram();
  EXPECT_NE(under.find("Az adatok mentése folyamatban..."), std::string::npos) << under;
  EXPECT_NE(under.find("Kérem, várjon!"), std::string::npos) << under;
  EXPECT_EQ(rec->dump().find("folyamatban"), std::string::npos);

  fs::remove(rec->ranMark);
  rec->shots.clear();
  keys->key(kEnter).key(kEnter);
  ASSERT_TRUE(ADATTOLTES(rt));
  under = rec->underTheProgram();
  EXPECT_NE(under.find("Az adatok visszatöltése folyamatban..."), std::string::npos) << under;
  EXPECT_EQ(rec->dump().find("folyamatban"), std::string::npos);
}

}  // namespace
}  // namespace store::test
