#include <regex>

#include "fixture.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/hostpath.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/ui/device.h"

namespace print::test {
namespace {

using rt::key::Enter;
using rt::key::Esc;

class Run : public PrintTest {
 protected:
  // A printer run as the forms make it: start, the text, the end.
  void job(const rt::Bytes& text) {
    SETDEVP0(rt);
    rt.device().devOut(text);
    rt.device().setPrinterTo("");
    SETDEVS0(rt);
  }
  // The file in `dir` whose name matches ignoring case, or "".
  std::string found(const std::string& dir, const std::string& name) {
    return platform::findCaseInsensitive(dir, name);
  }
  // The only file in a directory.
  std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    return out;
  }
};

// The paper question once per kind; none for PDF, which still records it.
TEST_F(Run, PaperQuestionOncePerKind) {
  struct Step {
    const char* type;
    const char* port;
    int kind;
    const char* asked;  // nullptr: no question
  };
  const Step steps[] = {
      {"EPSON", "LPT1", 1, "Tegyen keskeny papírt az EPSON kompatibilis nyomtatóba (LPT1)!"},
      {"EPSON", "LPT1", 1, nullptr},
      {"HP", "LPT2", 2, "Tegyen széles papírt a HP kompatibilis nyomtatóba (LPT2)!"},
      {"EPSON", "PDF", 1, nullptr},
      {"EPSON", "USB", 1, nullptr},
      {"EPSON", "USB", 2, "Nyomtatás USB portos nyomtatóra"},
      {"EPSON", "LPT5", 1, "Tegyen keskeny papírt az EPSON kompatibilis nyomtatóba (LPT5)!"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.port) + " kind " + std::to_string(s.kind));
    settings(s.type, s.port);
    std::string shown;
    if (s.asked) snap(shown), keys->key(Enter);
    EXPECT_TRUE(RIDI(rt, s.kind));
    EXPECT_EQ(keys->left(), 0u);
    if (s.asked) {
      EXPECT_NE(shown.find(s.asked), std::string::npos) << shown;
      EXPECT_NE(shown.find("Ha kész, ENTER"), std::string::npos);
    }
    EXPECT_EQ(rt.memvars().find("PAPIRMERET")->asNum(), s.kind);
  }
}

// The start of a run sends NYINI only with KHPAUTO 1 on a printer run, and
// the init bytes are not counted as printed columns.
TEST_F(Run, StartSendsTheInitStringOnlyWhenAsked) {
  const std::string lpt1 = root + "/lpt1.prn";
  struct Case {
    const char* type;
    int khpauto;
    int pr;  // -1: no PR memvar
    bool sent;
  };
  const Case cases[] = {{"HP", 1, -1, true},
                        {"HP", 1, 1, true},
                        {"HP", 1, 0, false},
                        {"HP", 2, -1, false},
                        {"EPSON", 1, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.khpauto) + " " +
                 std::to_string(c.pr));
    fs::remove(lpt1);
    rt.device().setPrc(0, 0);
    settings(c.type, "LPT1", c.khpauto);
    rt::Memvars::Frame f(rt.memvars());
    if (c.pr >= 0) rt.memvars().declarePrivate("PR", rt::Value::logical(c.pr == 1));
    SETDEVP0(rt);
    EXPECT_EQ(rt.device().pcol(), 0);
    rt.device().devPos(0, 2);
    rt.device().devOut("x");
    rt.device().setPrinterTo("");
    SETDEVS0(rt);
    EXPECT_EQ(rt.device().device(), "SCREEN");
    // With EPSON and no nyini.eps NYINI is empty: nothing is sent.
    EXPECT_EQ(readFile(lpt1), (c.sent ? mem("NYINI") : "") + "  x");
  }
}

// The parallel ports write to a file in the drive root or where ORBEK_LPTn
// says; jobs are appended, never overwritten. A port that cannot be opened
// is reported to the operator, and the handler passes it over.
TEST_F(Run, PortsKeepEveryJob) {
  settings("EPSON", "LPT1", 2);
  job("first");
  job("second");
  EXPECT_EQ(readFile(root + "/lpt1.prn"), "firstsecond");

  // The runtime's own port map, as ORBEK_LPT2 at the start would make it.
  platform::PathMap ports = rt.paths();
  ports.ports[2] = root + "/spool2";
  ports.ports[3] = root + "/no/such/dir/lpt3";
  rt.setPaths(ports);
  settings("EPSON", "LPT2", 2);
  job("two");
  EXPECT_EQ(readFile(root + "/spool2"), "two");

  settings("EPSON", "LPT3", 2);
  std::string notice;
  snap(notice);
  keys->key(Enter);
  job("lost");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(notice.find("Az LPT3 nyomtatóport nem nyitható meg:"), std::string::npos) << notice;
  EXPECT_NE(notice.find("/no/such/dir/lpt3"), std::string::npos) << notice;
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

// A screen run with the CWI character set: the preview holds the letters
// already converted and no control strings.
TEST_F(Run, ScreenRunWithCwiConvertsTheEightLetters) {
  settings("EPSON", "LPT1", 1, true);
  writeFile(prg + "/nyini.eps", "\x1b@");
  settings("EPSON", "LPT1", 1, true);
  rt::Memvars::Frame f(rt.memvars());
  rt.memvars().declarePrivate("PR", rt::Value::logical(false));
  rt.memvars().declarePrivate("EMBE", rt::Value::str(""));
  SETDEVP0(rt);
  rt.device().setPrinterTo("jovedig");
  rt.device().devOut(mem("EMBE") + EPSONKONV(rt, "ÁőŐűŰÚÓÍ é"_852));
  rt.device().setPrinterTo("");
  SETDEVS0(rt);
  EXPECT_EQ(readFile(prg + "/jovedig.prn"), "\x8f\x94\x99\x81\x9aU\xa2I \x82");
  EXPECT_EQ(readFile(root + "/lpt1.prn"), "");
}

// NYVEZ writes a control string without moving the layout.
TEST_F(Run, ControlStringsDoNotMoveThePositions) {
  settings("HP", "LPT1", 2);
  SETDEVP0(rt);
  rt::Device& d = rt.device();
  d.devPos(1, 3);
  d.devOut("ab");
  NYVEZ(rt, mem("COBE"));
  EXPECT_EQ(d.prow(), 1);
  EXPECT_EQ(d.pcol(), 5);
  d.devPos(1, 10);  // five blanks: the control bytes did not count
  d.devOut("c");
  d.devPos(0, 2);  // an earlier row: form feed, carriage return
  d.devOut("z");
  d.devPos(0, 1);  // an earlier column: carriage return
  d.devOut("y");
  d.eject();
  d.setPrinterTo("");
  SETDEVS0(rt);
  EXPECT_EQ(readFile(root + "/lpt1.prn"), "\r\n   ab\x1b(s16.67H     c\x0c\r  z\r y\x0c\r");
}

// LPT5: the job copied for the spooler as PR + two groups 001-256.
TEST_F(Run, Lpt5JobGoesToTheSpoolerDirectory) {
  fs::create_directories(root + "/PRTWRK/PRT1");
  settings("EPSON", "LPT5", 2);
  std::vector<int> draws{7, 241};
  printSettings(rt).random = [&draws] {
    int v = draws.front();
    draws.erase(draws.begin());
    return v;
  };
  job("job");
  std::string copy = found(root + "/PRTWRK/PRT1", "PR007241.PRN");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(readFile(copy), "job");

  // The random groups themselves.
  printSettings(rt).random = nullptr;
  const std::regex pattern("pr([0-9]{3})([0-9]{3})\\.prn", std::regex::icase);
  for (int i = 0; i < 40; ++i) job("x");
  std::vector<std::string> names = filesIn(root + "/PRTWRK/PRT1");
  EXPECT_GT(names.size(), 20u);
  for (const std::string& n : names) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(n, m, pattern)) << n;
    for (int g : {1, 2}) {
      int v = std::stoi(m[g]);
      EXPECT_GE(v, 1) << n;
      EXPECT_LE(v, 256) << n;
    }
  }
}

TEST_F(Run, Lpt5HandsOverOnlyNonEmptyPrinterJobs) {
  fs::create_directories(root + "/prtwrk/prt1");
  settings("EPSON", "LPT5", 2);
  job("");
  EXPECT_TRUE(filesIn(root + "/prtwrk/prt1").empty());
  // A run that ended on the screen device is not handed over either.
  SETDEVP0(rt);
  rt.device().devOut("x");
  rt.device().setDevice("SCREEN");
  SETDEVS0(rt);
  EXPECT_TRUE(filesIn(root + "/prtwrk/prt1").empty());
}

// A missing spooler directory: the copy's create error goes to the handler,
// which shows it; Default lets the run end normally.
TEST_F(Run, Lpt5CopyErrorGoesThroughTheHandler) {
  fs::create_directories(root + "/prtwrk");
  settings("EPSON", "LPT5", 2);
  printSettings(rt).random = [] { return 12; };
  job("job");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("Error BASE/2012"), std::string::npos) << alerts[0];
  EXPECT_NE(alerts[0].find("C:\\prtwrk\\prt1\\PR012012.PRN"), std::string::npos) << alerts[0];
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

// A missing C:\PRTWRK: the printer target's create error is the operator's
// question; Default goes on without output.
TEST_F(Run, MissingJobDirectoryIsAskedAbout) {
  settings("EPSON", "LPT5", 2);
  job("job");
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts[0].find("PRTWIN.PRN"), std::string::npos) << alerts[0];
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

// USB: the job is copied and the print program gets exactly these
// arguments, whether the host file is called dosprint.exe or dosprint.
TEST_F(Run, UsbHandsACopyToThePrintProgram) {
  for (const char* program : {"dosprint", "dosprint.exe"}) {
    SCOPED_TRACE(program);
    fs::remove_all(root + "/util");
    fs::remove(argvLog);
    fakeDosprint(program);
    settings("EPSON", "USB", 2);
    printSettings(rt).random = [] { return 3; };
    job("usb job");
    std::string copy = found(prg, "PR003003.PRN");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(readFile(copy), "usb job");
    EXPECT_EQ(loggedArgv(), (std::vector<std::string>{root + "/util/" + program, "/DEL",
                                                      "/F'Courier", "New'", copy}));
    fs::remove(copy);
  }
}

// USERPROFILE takes the copy when it lists a plain file; dosprint.par's
// switches start the program without waiting.
TEST_F(Run, UsbProfileDirectoryAndExtraSwitches) {
  fakeDosprint("dosprint.exe");
  settings("EPSON", "USB", 2);
  printSettings(rt).random = [] { return 256; };
  const std::string profile = root + "/profile";
  writeFile(profile + "/.hidden", "h");
  fs::create_directories(profile + "/sub");
  setenv("USERPROFILE", profile.c_str(), 1);
  job("a");
  EXPECT_FALSE(found(prg, "PR256256.PRN").empty());  // only hidden files: PRGDIR

  writeFile(profile + "/visible.txt", "v");
  writeFile(prg + "/DOSPRINT.PAR", "  /X /P\"My Printer\"  \r\n");
  fs::remove(argvLog);
  job("b");
  std::string copy = found(profile, "PR256256.PRN");
  ASSERT_FALSE(copy.empty());
  ASSERT_TRUE(waitForFile(argvLog));
  EXPECT_EQ(loggedArgv(),
            (std::vector<std::string>{root + "/util/dosprint.exe", "/X", "/PMy Printer", copy}));
}

void JOVEDIG(rt::Runtime& rt, const rt::Bytes& text) {
  RT_ROUTINE(rt, "JOVEDIG");
  SETDEVP0(rt);
  rt.device().devOut(text);
  rt.device().setPrinterTo("");
  SETDEVS0(rt);
}

// A missing print program: the USB job is simply not printed; the PDF
// dialog finds no PDF and says so until the operator leaves with Esc.
TEST_F(Run, MissingPrintProgram) {
  settings("EPSON", "USB", 2);
  job("usb");
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(rt.device().device(), "SCREEN");

  settings("EPSON", "PDF", 2);
  std::string message;
  keys->key(Enter).key(Enter).key(Enter);
  snap(message);
  keys->key(Enter).key(Esc);
  JOVEDIG(rt, "pdf");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(message.find("JOVEDIG.pdf fájl nem hozható létre!"), std::string::npos) << message;
  EXPECT_NE(message.find("Lehetséges okok:"), std::string::npos);
  EXPECT_NE(message.find("-a fájl meg van nyitva a pdf olvasóban"), std::string::npos);
}

// PDF: the program makes the PDF, the dialog offers the routine's name and
// the current directory, saves there and remembers the directory.
TEST_F(Run, PdfIsMadeAndSaved) {
  fakeDosprint("dosprint.exe", true);
  settings("EPSON", "PDF", 2);
  std::string dialog;
  snap(dialog);
  keys->key(Enter).key(Enter).key(Enter);
  JOVEDIG(rt, "pdf job");
  EXPECT_EQ(keys->left(), 0u);
  std::string job = found(prg, "DOSPRINT.PRN");
  EXPECT_EQ(loggedArgv(), (std::vector<std::string>{root + "/util/dosprint.exe", "/PDF", "/FILE",
                                                    "/F'Courier", "New'", job}));
  EXPECT_NE(dialog.find("Mentés PDF fájlba"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Alkönyvtár: C:\\ORBEK21"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Fájl név  : JOVEDIG"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("PDF megtekintése [X]:"), std::string::npos) << dialog;
  std::string pdf = found(prg, "JOVEDIG.pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(readFile(pdf), "%PDF-1.4 fake");
  EXPECT_FALSE(fs::exists(job + ".pdf"));  // the temporary PDF is gone
  EXPECT_EQ(readFile(prg + "/pdfek.alk"), "C:\\ORBEK21                    \r\n \x1a");
  EXPECT_TRUE(opened.empty());
}

// The remembered directory and view flag; a new directory is created on
// "Igen", the finished PDF opened. From the viewer the file name is JAR1.
TEST_F(Run, PdfDialogRemembersAndCreates) {
  writeFile(prg + "/pdfek.alk", "D:\\PDFEK\r\nX\x1a");
  writeFile(root + "/tmp/job.prn.pdf", "%PDF");
  rt.memvars().declarePrivate("JAR1", rt::Value::str("valt2103"));
  printSettings(rt).viewerJob = true;
  std::string dialog, question;
  snap(dialog);
  keys->key(Enter).key(Enter).key(Enter);
  // "Nem" first: back to the dialog; then "Igen".
  snap(question);
  keys->key('N').key(Enter).key(Enter).key(Enter).key(Enter).key(Enter);
  PDFBE(rt, "\\tmp\\job.prn.pdf");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(dialog.find("Alkönyvtár: D:\\PDFEK"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Fájl név  : valt2103"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("PDF megtekintése [X]: X"), std::string::npos) << dialog;
  EXPECT_NE(question.find("A megadott könyvtár nem létezik."), std::string::npos) << question;
  EXPECT_NE(question.find("Létrehozás?"), std::string::npos);
  std::string pdf = found(found(root, "PDFEK"), "valt2103.pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(opened, std::vector<std::string>{pdf});
  EXPECT_FALSE(fs::exists(root + "/tmp/job.prn.pdf"));
  EXPECT_EQ(readFile(prg + "/pdfek.alk"), "D:\\PDFEK                      \r\nX\x1a");
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

void PRINTPART(rt::Runtime& rt) {
  RT_ROUTINE(rt, "PRINTPART");
  SETDEVP0(rt);
  rt.device().setPrinterTo("");
  SETDEVS0(rt);
}
void README_BG(rt::Runtime& rt) {
  RT_ROUTINE(rt, "README_BG");
  PRINTPART(rt);
}

// The end of a run remembers who ran it: a form, or the viewer however deep
// its printing routine sits.
TEST_F(Run, EndOfRunRemembersTheJobsOrigin) {
  settings("EPSON", "LPT1", 2);
  JOVEDIG(rt, "x");
  EXPECT_EQ(printSettings(rt).jobRoutine, "JOVEDIG");
  EXPECT_FALSE(printSettings(rt).viewerJob);
  README_BG(rt);
  EXPECT_EQ(printSettings(rt).jobRoutine, "PRINTPART");
  EXPECT_TRUE(printSettings(rt).viewerJob);
}

TEST_F(Run, PdfDialogEscLeavesThePdf) {
  writeFile(root + "/tmp/job.prn.pdf", "%PDF");
  keys->key(Esc);
  PDFBE(rt, "\\tmp\\job.prn.pdf");
  EXPECT_TRUE(fs::exists(root + "/tmp/job.prn.pdf"));
  EXPECT_FALSE(fs::exists(prg + "/pdfek.alk"));
}

// A disk failing half way through the copy: the operator is told, the
// half-written target is removed, and the printout stays to be saved again.
TEST_F(Run, PdfCopyFailingHalfWayKeepsTheSource) {
  const std::string src = root + "/tmp/job.prn.pdf";
  writeFile(src, std::string(200 * 1024, 'x'));
  struct SecondWriteFails : platform::FaultPlan {
    int writes = 0;
    bool allow(Op op, const std::string&, const std::string&) override {
      return op != Op::Write || ++writes != 2;
    }
  } plan;
  std::string question;
  keys->key(Enter).key(Enter).key(Enter);
  snap(question);
  keys->key(Enter).key(Esc);
  platform::FaultPlan* old = platform::setFaultPlan(&plan);
  PDFBE(rt, "\\tmp\\job.prn.pdf");
  platform::setFaultPlan(old);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_GE(plan.writes, 2);
  EXPECT_NE(question.find("fájl nem hozható létre!"), std::string::npos) << question;
  EXPECT_EQ(readFile(src).size(), 200u * 1024);
  for (const auto& e : fs::directory_iterator(prg))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
  EXPECT_FALSE(fs::exists(prg + "/pdfek.alk"));
  EXPECT_TRUE(opened.empty());
}

TEST(CommandLine, WindowsQuotingRules) {
  struct Case {
    const char* cmd;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"\\util\\dosprint.exe /DEL /F'Courier New' \"C:\\a b\\PR001002.PRN\"",
       {"\\util\\dosprint.exe", "/DEL", "/F'Courier", "New'", "C:\\a b\\PR001002.PRN"}},
      {"\"C:\\Program Files\\p.exe\"  a\tb", {"C:\\Program Files\\p.exe", "a", "b"}},
      {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
      {"p a\\\"b \\\\\\\"c", {"p", "a\"b", "\\\"c"}},
      {"p \"a\"\"b\" \"\" x\\y", {"p", "a\"b", "", "x\\y"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWindowsCommandLine(c.cmd), c.argv) << c.cmd;
}

TEST_F(Run, HostFilesFollowTheDriveRoot) {
  fs::create_directories(root + "/Util");
  fs::create_directories(root + "/PRTWRK");
  EXPECT_EQ(rt::hostPath(rt, "\\UTIL\\dosprint.exe"), root + "/Util/dosprint.exe");
  EXPECT_EQ(rt::hostPath(rt, "C:\\PRTWRK\\PRTWIN.PRN"), root + "/PRTWRK/prtwin.prn");
  // A Unix TEMP or USERPROFILE is already a host path.
  EXPECT_EQ(rt::hostPath(rt, "/var/tmp\\DOSPRINT.PRN"), "/var/tmp/dosprint.prn");
}

}  // namespace
}  // namespace print::test
