// The print program as the print layer runs it: its command line, the PDF
// it leaves beside the job (read back with poppler's pdftotext), the hand-
// over to the system printer, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dosprint/app.h"
#include "dosprint/job.h"
#include "dosprint/pdf.h"
#include "platform/process.h"
#include "print/print.h"
#include "runtime/core/codepage.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A temporary directory made with mkdtemp and removed, with everything in it, on destruction.
// path_ stays empty if mkdtemp fails.
class Dir {
 public:
  Dir() {
    std::string t = (fs::temp_directory_path() / "dosprint-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the buffer in place, which is why t itself becomes the
    // path.
    path_ = ::mkdtemp(t.data()) ? t : std::string();
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Joins a file name under the directory with a slash.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& data) {
  // Binary mode keeps the job's bytes, such as CR LF and form feeds, exactly as given.
  std::ofstream(path, std::ios::binary) << data;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a PDF as poppler reads it (UTF-8, a form feed after each page).
std::string pdfText(const Dir& dir, const std::string& pdf) {
  std::string out = dir / "text.txt";
  // Any output left from an earlier call in the same test is removed first, so a failed conversion
  // cannot return old text.
  std::remove(out.c_str());
  int err = 0;
  // With -layout, pdftotext keeps characters in their columns, so the long condensed line can be
  // searched for as one run.
  int rc = platform::runProgram({"pdftotext", "-layout", pdf, out}, &err);
  // On failure the test is only marked failed, and the function returns whatever the output file
  // holds, which is nothing.
  EXPECT_EQ(rc, 0) << "pdftotext (poppler-utils) is needed: " << err;
  return readFile(out);
}

// Counts one character. The tests use it to count form feeds, which pdftotext writes one per page.
size_t count(const std::string& s, char c) {
  return static_cast<size_t>(std::ranges::count(s, c));
}

// The exit status and the captured standard error of one run.
struct Ran {
  int status;
  std::string err;
};

// The built program, started the way the print layer starts it.
Ran runTool(const Dir& dir, std::vector<std::string> args) {
  // The path to the built binary comes from the ORBEK_BINARY_DIR build definition.
  args.insert(args.begin(), std::string(ORBEK_BINARY_DIR) + "/tools/dosprint");
  std::string log = dir / "stderr.txt";
  // Standard error is redirected into this log, which is removed first so that each run reads only
  // its own output.
  std::remove(log.c_str());
  int err = 0;
  int rc = platform::runProgram(args, &err, {}, log);
  return {rc, readFile(log)};
}

// The print layer's command lines, split as Windows splits them.
std::vector<std::string> layerArgs(const std::string& switches, const std::string& job) {
  // A fixed placeholder job path closes the command line before it is split.
  std::vector<std::string> argv =
      print::splitWindowsCommandLine("\\util\\dosprint.exe" + switches + "\"C:\\TEMP\\X.PRN\"");
  // This drops the program name and replaces the placeholder with the real job path. Only the
  // switches and the job remain for the tool to parse.
  argv.erase(argv.begin());
  argv.back() = job;
  return argv;
}

// Job text has to be in code page 852, while the literals in this source are UTF-8.
std::string cp852(const char* utf8) {
  return rt::cp::fromUtf8(utf8);
}

// A three-page ESC/P job as the layouts write it: init, styles, Hungarian
// letters, a condensed line as wide as the EKHO form, EJECT after each page.
std::string sampleEscP() {
  std::string job = "\x1b@";
  job +=
      "\x1b"
      "E" +
      cp852("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP") +
      "\x1b"
      "F\r\n";
  job += cp852("árvíztűrő tükörfúrógép ő ű Ő Ű") + "\r\n";
  job += "\x1b-\x01"s + "underlined" + "\x1b-\x00"s + "\r\n";
  job += "\x0f" + std::string(120, '=') + "END134" + "\x12\r\n";  // 134 condensed
  // Each page ends with FF CR, so the sample holds three pages.
  job += "\x0c\r";
  job += cp852("Második oldal") + "\r\n\x0c\r";
  job += cp852("Harmadik oldal") + "\r\n\x0c\r";
  return job;
}

TEST(DosprintArgs, SwitchesAsTheSystemAndTheOperatorPassThem) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool pdf, del;
    const char* font;
    std::vector<std::string> ignored;
  } cases[] = {
      {"PDF port",
       layerArgs(" /PDF /FILE /F'Courier New' ", "/t/dosprint.prn"),
       true,
       false,
       "Courier New",
       {}},
      {"USB port",
       layerArgs(" /DEL /F'Courier New' ", "/t/PR001002.PRN"),
       false,
       true,
       "Courier New",
       {}},
      {"lower case", {"/pdf", "/del", "/t/j"}, true, true, "", {}},
      {"unclosed quote never takes the job",
       {"/F'Courier", "New", "/t/j"},
       false,
       false,
       "Courier New",
       {}},
      {"font without quotes", {"/FArial", "/t/j"}, false, false, "Arial", {}},
      {"dosprint.par with unknown switches",
       {"/SEL", "/COPIES:2", "/f'Lucida Console'", "extra", "/t/j"},
       false,
       false,
       "Lucida Console",
       {"/SEL", "/COPIES:2", "extra"}},
      {"job path with a blank", {"/PDF", "/t/my dir/j.prn"}, true, false, "", {}},
  };
  // In every case the job is the last argument, whatever comes before it, including split or
  // unquoted font pieces.
  for (const auto& c : cases) {
    dosprint::Options o;
    std::string why;
    ASSERT_TRUE(dosprint::parseArgs(c.args, &o, &why)) << c.what;
    EXPECT_EQ(o.pdf, c.pdf) << c.what;
    EXPECT_EQ(o.del, c.del) << c.what;
    EXPECT_EQ(o.font, c.font) << c.what;
    EXPECT_EQ(o.ignored, c.ignored) << c.what;
    EXPECT_EQ(o.job, c.args.back()) << c.what;
  }
  dosprint::Options o;
  std::string why;
  // An empty argument list is rejected, leaving nothing to print.
  EXPECT_FALSE(dosprint::parseArgs({}, &o, &why));
}

TEST(DosprintPdf, TextPagesAndHungarianLettersReadBack) {
  Dir dir;
  std::string job = dir / "DOSPRINT.PRN";
  writeFile(job, sampleEscP());
  // The tool is run with the command line the print layer uses for the PDF port.
  Ran r = runTool(dir, layerArgs(" /PDF /FILE /F'Courier New' ", job));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The PDF is written beside the job, with ".pdf" added to the job's full name.
  ASSERT_TRUE(fs::exists(job + ".pdf"));
  EXPECT_TRUE(fs::exists(job)) << "only /DEL removes the job";
  EXPECT_EQ(readFile(job + ".pdf").substr(0, 5), "%PDF-");

  std::string text = pdfText(dir, job + ".pdf");
  // Three form feeds in the text mean three PDF pages, one per eject in the job.
  EXPECT_EQ(count(text, '\f'), 3u) << text;
  for (const char* want : {"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP", "árvíztűrő tükörfúrógép ő ű Ő Ű", "underlined",
                           "Második oldal", "Harmadik oldal"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  // The 134-character condensed line is scaled onto the page, not clipped.
  EXPECT_NE(text.find(std::string(120, '=') + "END134"), std::string::npos) << text;
  // Pages come out in the job's order.
  EXPECT_LT(text.find("Második"), text.find("Harmadik"));
}

TEST(DosprintPdf, PclJobAndCwiText) {
  Dir dir;
  std::string job = dir / "hp.prn";
  writeFile(job,
            "\x1b"
            "E\x1b&l3A\x1b(17U\x1b(s3B\x8FRV\x8DZT\x98R\xA7\x1b(s0B\r\n"
            "\x1b(s16.67Hcondensed\x1b(s10H \r\n\x1b&l0Hpage two\r\n\x1b&l0H");
  // Only /PDF and the job are passed, so no switch names the printer language.
  Ran r = runTool(dir, {"/PDF", job});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = pdfText(dir, job + ".pdf");
  // The two page ejects give two pages.
  EXPECT_EQ(count(text, '\f'), 2u) << text;
  EXPECT_NE(text.find("ÁRVÍZTŰRŐ"), std::string::npos) << text;
  EXPECT_NE(text.find("condensed"), std::string::npos) << text;
  EXPECT_NE(text.find("page two"), std::string::npos) << text;
}

TEST(DosprintPdf, WideFormsAreScaledDownToTheA4Page) {
  auto job = [](const std::string& line) {
    return dosprint::parseJob(line, dosprint::Language::EscP);
  };
  // 80 pica and 134 condensed characters fit A4 as they are.
  EXPECT_DOUBLE_EQ(dosprint::fitScale(job(std::string(80, 'x'))), 1.0);
  EXPECT_DOUBLE_EQ(dosprint::fitScale(job("\x0f" + std::string(134, 'x'))), 1.0);
  // 136 pica characters (a wide carriage) are shrunk to the printable width.
  double s = dosprint::fitScale(job(std::string(136, 'x')));
  // Worked: 136 characters at 10 per inch are 13.6 inches, or 979.2 points. The scale brings that
  // down to the A4 width of 595.276 points less 18, so s = 577.276 / 979.2, about 0.59.
  EXPECT_NEAR(136 / 10.0 * 72 * s, 595.276 - 18, 1e-6);
  // 72 lines of fan-fold paper are deeper than the A4 page.
  std::string tall;
  for (int i = 0; i < 72; ++i) tall += "x\r\n";
  // At the 1/6-inch default line step, 72 lines are 12 inches, deeper than A4's height of about
  // 11.7 inches.
  EXPECT_LT(dosprint::fitScale(job(tall)), 1.0);
}

TEST(DosprintRun, DeleteSwitchRemovesTheJobOnlyAfterSuccess) {
  Dir dir;
  std::string job = dir / "PR001002.PRN";
  writeFile(job, "text\r\n\x0c");
  // The font switch arrives split into two arguments, as a shell splits it, and the run still
  // succeeds.
  Ran ok = runTool(dir, {"/PDF", "/DEL", "/F'Courier", "New'", job});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_FALSE(fs::exists(job));
  EXPECT_TRUE(fs::exists(job + ".pdf"));

  // The PDF cannot be written (a directory stands in its place): the job stays.
  std::string kept = dir / "kept.prn";
  writeFile(kept, "text");
  // A directory at the output path makes the PDF write fail.
  fs::create_directory(kept + ".pdf");
  Ran bad = runTool(dir, {"/PDF", "/DEL", kept});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot write the PDF"), std::string::npos) << bad.err;
  EXPECT_TRUE(fs::exists(kept));
  // Four entries remain: the first PDF, kept.prn, the blocking directory and stderr.txt. The first
  // job was deleted by /DEL.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4)
      << "no temporary file left behind";
}

TEST(DosprintRun, ErrorsAndNotes) {
  Dir dir;
  Ran missing = runTool(dir, {"/PDF", dir / "nincs.prn"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read the print job"), std::string::npos) << missing.err;

  // No arguments at all gives status 2 with a usage message, apart from status 1 for a job that
  // fails.
  Ran usage = runTool(dir, {});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage"), std::string::npos) << usage.err;

  // Unknown switches from the operator's dosprint.par never fail the job.
  std::string job = dir / "j.prn";
  writeFile(job, "x");
  // An unknown switch and a font other than Courier each get a note on standard error, but the
  // status stays 0.
  Ran noted = runTool(dir, {"/SEL", "/F'Arial'", "/PDF", job});
  EXPECT_EQ(noted.status, 0) << noted.err;
  EXPECT_NE(noted.err.find("\"/SEL\" ignored"), std::string::npos) << noted.err;
  EXPECT_NE(noted.err.find("Courier is used"), std::string::npos) << noted.err;
  EXPECT_TRUE(fs::exists(job + ".pdf"));
}

// A stand-in for the spooler command that keeps what it was given.
std::string fakeLp(const Dir& dir, int exitStatus) {
  // The script writes each argument on its own line to lp-args. It copies its last argument, the
  // file to print, to printed.pdf and exits with the given status.
  std::string script = dir / "lp";
  writeFile(script,
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > '" +
                dir.path() +
                "/lp-args'\n"
                "for a; do last=\"$a\"; done\n"
                "cp \"$last\" '" +
                dir.path() +
                "/printed.pdf'\n"
                "exit " +
                std::to_string(exitStatus) + "\n");
  ::chmod(script.c_str(), 0755);
  // The returned path is handed to dosprint::run as the spooler command.
  return script;
}

TEST(DosprintRun, WithoutPdfTheJobGoesToTheSpooler) {
  Dir dir;
  std::string job = dir / "PR007241.PRN";
  writeFile(job, sampleEscP());
  std::ostringstream err;
  // run is called in-process, with the spooler command injected and the error text captured in a
  // stream.
  int rc = dosprint::run(layerArgs(" /DEL /F'Courier New' ", job), err, {fakeLp(dir, 0)});
  ASSERT_EQ(rc, 0) << err.str();
  std::string args = readFile(dir / "lp-args");
  // lp gets -t with the job's file name as the title, then -- ahead of the PDF path.
  EXPECT_TRUE(args.starts_with("-t\nPR007241.PRN\n--\n")) << args;
  // The path after "--" is cut out of lp-args, dropping its trailing newline. That file must be
  // gone once the spooler has returned.
  EXPECT_FALSE(
      fs::exists(args.substr(args.rfind("--\n") + 3, args.size() - args.rfind("--\n") - 4)))
      << "the temporary PDF is removed once the spooler has it";
  EXPECT_FALSE(fs::exists(job)) << "/DEL";
  std::string text = pdfText(dir, dir / "printed.pdf");
  EXPECT_EQ(count(text, '\f'), 3u);
  EXPECT_NE(text.find("árvíztűrő"), std::string::npos);
}

TEST(DosprintRun, AFailedOrMissingSpoolerKeepsTheJob) {
  Dir dir;
  std::string job = dir / "PR001001.PRN";
  writeFile(job, "x\r\n");
  std::ostringstream err;
  // A spooler exiting with status 3 makes the run fail with status 1, and the job is kept despite
  // /DEL.
  EXPECT_EQ(dosprint::run({"/DEL", job}, err, {fakeLp(dir, 3)}), 1);
  EXPECT_NE(err.str().find("failed with exit status 3"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::exists(job));

  // No spooler installed at all.
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  ::setenv("PATH", dir.path().c_str(), 1);
  fs::remove(dir / "lp");
  std::ostringstream err2;
  // Without a spooler argument, run looks for lp on PATH.
  int rc = dosprint::run({"/DEL", job}, err2);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err2.str().find("\"lp\" is not installed"), std::string::npos) << err2.str();
  EXPECT_TRUE(fs::exists(job));
}

}  // namespace
