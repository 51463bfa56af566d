// The update check: the downloader in "\UTIL" fetches "verzio.txt"; a newer
// version of the program listed there is shown, anything else ends quietly.
#include <sys/stat.h>

#include "shell/fixture.h"
#include "toolkit/recorder.h"

namespace shell::test {
namespace {

class UpdateTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    rt.memvars().declarePrivate("EV", rt::Value::str("21"));
    rt.memvars().declarePrivate("VERZ", rt::Value::str("2021.04"));
    fs::create_directories(root + "/util");
  }
  // A stand-in downloader that notes its arguments and writes `list` (852)
  // as its second argument names.
  void helperWriting(const std::string& list) {
    writeFile(root + "/list.src", list);
    writeFile(root + "/util/wwwletol", "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" + root +
                                           "/args.txt'\ncp '" + root + "/list.src' \"$2\"\n");
    chmod((root + "/util/wwwletol").c_str(), 0755);
  }
};

TEST_F(UpdateTest, NewerVersionIsShownEqualOrUnreadableOrMissingEndQuietly) {
  struct Case {
    const char* name;
    const char* list;  // nullptr: no downloader at all
    bool shown;
    const char* available;
  };
  const Case cases[] = {
      // Seven characters after the first colon; only the first line of
      // this program counts.
      {"newer", "BERPR21:2021.09\r\nORBEK21:2021.05 x:1\r\nORBEK21:2021.07\r\n", true, "2021.05"},
      {"equal", "ORBEK21:2021.04\r\n", false, ""},
      {"older", "ORBEK21:2021.03\r\n", false, ""},
      {"unreadable", "\xff\xfe\x01<html>nem lista</html>\nORBEK21 kettőspont nélkül\n", false, ""},
      {"other products only", "ORBEK20:2020.09\r\n", false, ""},
      {"missing downloader", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root + "/util/wwwletol");
    fs::remove(root + "/args.txt");
    if (c.list) helperWriting(c.list);
    // A list left from an earlier run is never taken for a fresh one.
    writeFile("verzio.txt", "ORBEK21:2099.01\r\n");
    rt.screen().clear();
    std::string before = rt.screen().dump(), shown;
    std::vector<std::string> lines;
    if (c.shown)
      keys->look([&] {
            shown = rt.screen().dump();
            for (int row : {9, 11, 13, 15}) lines.push_back(text(row, 18, 43));
          })
          .key(13);
    EXPECT_TRUE(WWWELLEN(rt));
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(rt.screen().dump(), before);
    if (c.shown) {
      EXPECT_NE(shown.find("Frissítés ellenőrzés"), std::string::npos) << shown;
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_EQ(lines[0], "A gépen levő program verziószáma  : 2021.04") << shown;
      EXPECT_EQ(lines[1], "Az internetről letölthető változat: " + std::string(c.available));
      EXPECT_TRUE(lines[2].starts_with("Töltse le a frissítést!  ")) << lines[2];
      EXPECT_TRUE(lines[3].starts_with("Tovább...  ")) << lines[3];
    }
    if (c.list) {
      // An argument vector: the address and the local name, nothing else.
      EXPECT_EQ(readFile(root + "/args.txt"), shellSettings(rt).updateUrl + "\nverzio.txt\n");
    } else {
      EXPECT_FALSE(has("verzio.txt"));
    }
  }
}

// The waiting window while the downloader runs, gone afterwards.
TEST_F(UpdateTest, WaitingWindowShowsWhileTheDownloaderRuns) {
  auto rec = std::make_shared<toolkit::test::Recorder>();
  rec->ranMark = root + "/ran";
  rt.screen().setBackend(rec);
  writeFile(root + "/util/wwwletol",
            "#!/bin/sh\ntouch '" + rec->ranMark + "'\necho 'ORBEK21:2021.04' >\"$2\"\n");
  chmod((root + "/util/wwwletol").c_str(), 0755);
  rt.screen().clear();
  EXPECT_TRUE(WWWELLEN(rt));
  ASSERT_TRUE(fs::exists(rec->ranMark));
  std::istringstream under(rec->underTheProgram());
  std::vector<std::string> rows;
  for (std::string line; std::getline(under, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  // Row `row` from column `col` on (columns count characters, not bytes).
  auto at = [&](int row, int col) {
    const std::string& r = rows[static_cast<size_t>(row)];
    size_t byte = 0;
    for (int c = 0; c < col && byte < r.size(); ++c) do
        ++byte;
      while (byte < r.size() && (static_cast<unsigned char>(r[byte]) & 0xC0) == 0x80);
    return r.substr(byte);
  };
  EXPECT_TRUE(at(7, 15).starts_with("╔")) << rows[7];
  EXPECT_NE(rows[7].find("Frissítés ellenőrzés"), std::string::npos) << rows[7];
  EXPECT_TRUE(at(11, 23).starts_with("Ha a weboldal nem elérhető, 1-2 perc")) << rows[11];
  EXPECT_TRUE(at(12, 24).starts_with("is eltelhet az ablak bezáródásáig!")) << rows[12];
  EXPECT_TRUE(at(14, 28).starts_with("Kérem, várjon türelemmel!")) << rows[14];
  EXPECT_EQ(rec->dump().find("Frissítés"), std::string::npos);
}

// The list's reader alone: the first line of the product counts, whatever
// the line ends; the version is at most seven characters, blanks trimmed.
TEST(VersionList, TheProductsFirstLineGivesTheVersion) {
  struct Case {
    const char* list;
    std::optional<const char*> version;
  } cases[] = {
      {"ORBEK20:20.11\r\nORBEK21: 21.07 \r\nORBEK21:99.99\r\n", "21.07"},
      {"ORBEK21:21.07.01234", "21.07.0"},
      {"ORBEK21", ""},
      {"ORBEK21:", ""},
      {"BERPROG:21.07\n ORBEK21:21.07", std::nullopt},
      {"", std::nullopt},
      {"\n\r\nORBEK21:2", "2"},
  };
  for (const Case& c : cases) {
    auto got = availableVersion(c.list, "ORBEK21");
    ASSERT_EQ(got.has_value(), c.version.has_value()) << c.list;
    if (got) {
      EXPECT_EQ(*got, *c.version) << c.list;
    }
  }
}

}  // namespace
}  // namespace shell::test
