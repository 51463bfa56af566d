/*
 * Exercises the output device that routes text to the screen or to a printer target, checking the
 * exact bytes written to files in a temporary directory. The fixture makes a fresh directory per
 * test and, on teardown, closes the printer target before deleting it. Printer output is placed by
 * devPos, which emits CR LF pairs, spaces, a lone CR or a form feed depending on where the head
 * stands, while prow and pcol track the logical position. setPrinterTo opens and closes targets,
 * maps port names through setPortPath and a path resolver, and reports open failures through the
 * runtime's error handler.
 */
#include "runtime/ui/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/term/screen.h"

namespace rt {
namespace {

// Reads the whole file as raw bytes; if the file cannot be opened nothing is read and the result
// is empty.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct DeviceFixture : ::testing::Test {
  Runtime rt;
  // Bound to the runtime's device and declared after rt, so it is initialised after it and is
  // valid only while rt lives.
  Device& dev = rt.device();
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orbek-dev-XXXXXX";
    // mkdtemp rewrites the X's in place, which is why the template is a writable array and not a
    // literal.
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Closing the target first writes any buffered output and releases the file before the
    // directory is removed.
    dev.setPrinterTo("");
    // The directory path is single-quoted so the shell passes it to rm as one argument.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string file(const std::string& name) { return dir + "/" + name; }
};

TEST_F(DeviceFixture, PositioningRulesWriteTheExactBytes) {
  using Step = std::function<void(Device&)>;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string bytes;
    int prow, pcol;
  };
  // pos and out wrap devPos and devOut as steps, so each case is a plain list of calls replayed in
  // order.
  auto pos = [](double r, double c) { return Step([=](Device& d) { d.devPos(r, c); }); };
  auto out = [](const char* s) { return Step([=](Device& d) { d.devOut(s); }); };
  // Trace of the first case: from 0,0 a move to row 2 writes two CR LF pairs, three spaces reach
  // column 3, and writing x leaves pcol at 4. Moving up, as in the form-feed case, emits a form
  // feed and a CR, then counts rows from 0 again, so reaching row 1 takes one CR LF.
  const Case cases[] = {
      {"down two rows, then a column", {pos(2, 3), out("x")}, "\r\n\r\n   x", 2, 4},
      {"same row, further right", {pos(0, 2), out("ab"), pos(0, 6), out("c")}, "  ab  c", 0, 7},
      {"same row, back left", {pos(0, 5), out("ab"), pos(0, 1), out("c")}, "     ab\r c", 0, 2},
      {"same row and column: nothing", {out("ab"), pos(0, 2), out("c")}, "abc", 0, 3},
      {"up a row: form feed first",
       {pos(3, 0), out("a"), pos(1, 2), out("b")},
       "\r\n\r\n\r\na\f\r\r\n  b",
       1,
       3},
      {"fractions are cut", {pos(1.9, 2.7), out("z")}, "\r\n  z", 1, 3},
      {"control bytes count as columns",
       {out("\x1b"
            "E"),
        pos(0, 4), out("d")},
       "\x1b"
       "E  d",
       0,
       5},
      {"eject",
       {pos(2, 4), out("q"), Step([](Device& d) { d.eject(); }), pos(1, 1), out("r")},
       "\r\n\r\n    q\f\r\r\n r",
       1,
       2},
      {"setprc moves only the counters",
       {out("abc"), Step([](Device& d) { d.setPrc(5, 0); }), pos(5, 2), out("e")},
       "abc  e",
       5,
       3},
  };
  // The same bytes whether every item is written at once or collected.
  int n = 0;
  // Both passes must produce identical files; n keeps counting across them so the second pass
  // never reuses a file of the first.
  for (bool buffered : {false, true}) {
    dev.setBuffered(buffered);
    for (const auto& c : cases) {
      std::string path = file("case" + std::to_string(++n) + ".prn");
      // Every case starts from row 0, column 0 and a newly opened target, which starts empty.
      dev.setPrc(0, 0);
      dev.setDevice("PRINTER");
      dev.setPrinterTo(path);
      for (const auto& s : c.steps) s(dev);
      EXPECT_EQ(dev.prow(), c.prow) << c.name;
      EXPECT_EQ(dev.pcol(), c.pcol) << c.name;
      // The file is read only after the target closes, when buffered output has been written too.
      dev.setPrinterTo("");
      EXPECT_EQ(readFile(path), c.bytes) << c.name << (buffered ? " (buffered)" : "");
    }
  }
  dev.setBuffered(false);
}

// Collected output reaches the file when it grows large, when buffering is
// turned off and when the printer closes; nothing is lost or reordered.
TEST_F(DeviceFixture, BufferedOutputIsWrittenWhole) {
  std::string path = file("buffered.prn");
  dev.setDevice("PRINTER");
  dev.setPrinterTo(path);
  dev.setBuffered(true);
  dev.devOut("head");
  // While buffered, a short write stays in memory and the file is still empty.
  EXPECT_EQ(readFile(path), "");
  std::string expect = "head";
  // Each line moves one row down to column 2, which emits CR LF and two spaces, so expect mirrors
  // the bytes devPos and devOut produce.
  for (int i = 0; i < 3000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(30, '.');
    dev.devPos(dev.prow() + 1, 2);
    dev.devOut(line);
    expect += "\r\n  " + line;
  }
  EXPECT_GT(readFile(path).size(), 0u);  // a large run is written as it goes
  // Turning buffering off writes everything collected, in order.
  dev.setBuffered(false);
  EXPECT_EQ(readFile(path), expect);
  dev.setBuffered(true);
  dev.devOut("tail");
  // Closing the target writes the tail that was still buffered.
  dev.setPrinterTo("");
  EXPECT_EQ(readFile(path), expect + "tail");
  dev.setBuffered(false);
}

TEST_F(DeviceFixture, TargetsPortsAndTruncation) {
  dev.setDevice("PRINTER");
  dev.setPrinterTo(file("jovedig"));  // no extension: ".prn" is added
  EXPECT_EQ(dev.printerPath(), file("jovedig.prn"));
  dev.devOut("old text");
  dev.setPrinterTo("");
  EXPECT_FALSE(dev.printerOpen());
  dev.setPrinterTo(file("jovedig"));  // a new target starts empty
  dev.devOut("new");
  dev.setPrinterTo("");
  EXPECT_EQ(readFile(file("jovedig.prn")), "new");
  dev.setPrinterTo(file("jovedig"), true);  // additive keeps it
  dev.devOut("+");
  dev.setPrinterTo("");
  EXPECT_EQ(readFile(file("jovedig.prn")), "new+");

  // Windows paths: separators mapped by the resolver.
  dev.setPathResolver([&](std::string_view p) {
    std::string s(p.substr(2));
    for (char& ch : s)
      if (ch == '\\') ch = '/';
    return dir + s;
  });
  dev.setPrinterTo("C:\\PRTWIN.PRN");
  EXPECT_EQ(dev.printerPath(), dir + "/PRTWIN.PRN");
  dev.setPrinterTo("");

  // Ports go to their host path, whatever the case and colon.
  dev.setPortPath(2, file("lpt2.out"));
  // Port names match regardless of case and a trailing colon; in this test only port 2 has a host
  // path, and LPT1 and PRN go to /dev/null.
  dev.setPrinterTo("lpt2:");
  EXPECT_EQ(dev.printerPath(), file("lpt2.out"));
  dev.setPrinterTo("LPT1");
  EXPECT_EQ(dev.printerPath(), "/dev/null");
  dev.setPrinterTo("PRN");
  EXPECT_EQ(dev.printerPath(), "/dev/null");

  // setDevice returns the previous device name, so each call reports what the call before it set.
  EXPECT_EQ(dev.setDevice("SCREEN"), "PRINTER");
  EXPECT_EQ(dev.setDevice("PRINT"), "SCREEN");  // "PRINT" is the printer too
  EXPECT_TRUE(dev.toPrinter());
}

TEST_F(DeviceFixture, APortThatCannotOpenRaisesTheCreateErrorWithItsName) {
  // The parent directories do not exist, so opening the port must fail.
  dev.setPortPath(3, file("no/such/dir/lpt3"));
  // No handler: the error is thrown.
  try {
    dev.setPrinterTo("LPT3");
    FAIL() << "no error";
  } catch (const RtError& e) {
    EXPECT_EQ(e.info().genCode, gen::CREATE);
    EXPECT_NE(e.info().description.find("LPT3"), Bytes::npos);
    // canDefault is what allows the handler installed below to answer Default.
    EXPECT_TRUE(e.info().canDefault);
  }
  // The handler's rule for ports: default, and the run goes on silently.
  int asked = 0;
  // With a handler that answers Default the printer stays closed, yet the counters still move:
  // devPos to 2,2 and the four bytes of lost leave pcol at 6.
  rt.setErrorHandler([&](Runtime&, ErrorInfo& e) {
    ++asked;
    EXPECT_NE(e.description.find("LPT3"), Bytes::npos);
    return ErrorAnswer{ErrorAnswer::Default, {}};
  });
  dev.setDevice("PRINTER");
  dev.setPrinterTo("LPT3");
  dev.devPos(2, 2);
  dev.devOut("lost");
  // The handler is asked once, when the port is opened, and not again for the writes that follow.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dev.prow(), 2);
  EXPECT_EQ(dev.pcol(), 6);

  // Retry after the cause is gone opens the target.
  int tries = 0;
  // The handler points port 3 at a writable path before answering Retry, so the repeated open
  // succeeds.
  rt.setErrorHandler([&](Runtime&, ErrorInfo&) {
    ++tries;
    dev.setPortPath(3, file("lpt3.out"));
    return ErrorAnswer{ErrorAnswer::Retry, {}};
  });
  // The failing path is set again so the retry has a cause to recover from.
  dev.setPortPath(3, file("no/such/dir/lpt3"));
  dev.setPrinterTo("LPT3");
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(dev.printerPath(), file("lpt3.out"));
}

TEST_F(DeviceFixture, ScreenDeviceAndConsoleOutput) {
  Screen& s = rt.screen();
  // say writes straight to a screen row and column.
  dev.say(3, 4, "abc");
  EXPECT_EQ(s.rowBytes(3).substr(4, 3), "abc");
  // devOut continues at the screen cursor that say left, so d lands at column 7 with the attribute
  // that colour string maps to.
  dev.devOut("d", "w+/r");
  EXPECT_EQ(s.cell(3, 7).attr, 0x4F);

  // QOUT: the console, and the printer too while SET PRINTER is ON.
  dev.setPrinterTo(file("console.prn"));
  // qout starts a new line, hence the leading CR LF in the file, and qqout continues the same
  // line; only output made while SET PRINTER is on reaches the file.
  dev.setPrinter(true);
  dev.qout("first");
  dev.qqout("+");
  dev.setPrinter(false);
  dev.qout("screen only");
  dev.setPrinterTo("");
  // The screen rows follow the say on row 3, while the printer counters end at row 1, column 6
  // after one CR LF and six bytes.
  EXPECT_EQ(readFile(file("console.prn")), "\r\nfirst+");
  EXPECT_EQ(s.rowBytes(4).substr(0, 6), "first+");
  EXPECT_EQ(s.rowBytes(5).substr(0, 11), "screen only");
  EXPECT_EQ(dev.prow(), 1);
  EXPECT_EQ(dev.pcol(), 6);

  // At the bottom the console scrolls.
  s.setPos(24, 0);
  // qout from row 24 needs a new line below it, so the screen scrolls up one row and the text
  // lands on row 24 again.
  dev.qout("bottom");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.rowBytes(24).substr(0, 6), "bottom");
  EXPECT_EQ(s.rowBytes(3).substr(0, 6), "first+");  // row 4 moved up
}

TEST_F(DeviceFixture, PrinterFunctions) {
  // PROW and PCOL are looked up by name in the function table and called with no arguments; they
  // return the counters setPrc just set.
  dev.setPrc(7, 12);
  Value none[1];
  EXPECT_EQ((*rt.functions().find("PROW"))(rt, Args(none, 0)).asNum(), 7);
  EXPECT_EQ((*rt.functions().find("PCOL"))(rt, Args(none, 0)).asNum(), 12);
}

}  // namespace
}  // namespace rt
