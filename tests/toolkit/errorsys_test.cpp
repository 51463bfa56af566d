/*
 * Tests the error system that ERRORSYS installs. The fixture points its settings at a per-test
 * temporary log directory, an ostringstream for error output and a fixed timestamp. Each test then
 * raises ErrorInfo values, either through rt.raise or by evaluating expressions. It checks the
 * message format, the quiet cases that answer Default or set NETERR without drawing anything, the
 * alert's lines, buttons and answers, and the log written before a FatalExit. It also checks how
 * quitting a question ends either at a recoverable() point or the whole program.
 */
#include "toolkit/errorsys.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "runtime/lang/expr.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"
#include "toolkit/windows.h"

namespace toolkit::test {
namespace {

class ErrorSys : public ToolkitTest {
 protected:
  ErrorSys() {
    // The test name in the directory keeps each test's log apart, even for tests run in one
    // process.
    dir = std::filesystem::temp_directory_path() /
          ("tk_err_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ERRORSYS(rt);
    // The settings are redirected after ERRORSYS, so the log goes to dir and the error text to
    // err.
    ErrorSysState& st = errorSettings(rt);
    st.err = &err;
    st.logDir = dir.string();
    st.curDir = "ORBEK21";
    // A fixed timestamp makes the log's first line exact, as checked in the log tests below.
    st.timestamp = [] { return rt::Bytes("2022.01.31 10:11:12"); };
  }
  ~ErrorSys() override { std::filesystem::remove_all(dir); }

  std::string readLog() {
    std::ifstream in(dir / "hibauzen.dbh", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // subCode is 1000 plus the general code, which is why an OPEN error prints as DBF/1021 further
  // down.
  static rt::ErrorInfo error(int gen, int os = 0, bool canDefault = false, bool canRetry = false) {
    rt::ErrorInfo e;
    e.genCode = gen;
    e.osCode = os;
    e.subSystem = "DBF";
    e.subCode = 1000 + gen;
    e.description = "Open error";
    e.canDefault = canDefault;
    e.canRetry = canRetry;
    return e;
  }

  std::filesystem::path dir;
  std::ostringstream err;
};

TEST(ErrorMessage, Format) {
  rt::Runtime rt;
  struct Case {
    int severity;
    const char* sub;
    int subCode;
    const char* desc;
    const char* file;
    const char* op;
    const char* want;
  };
  const Case cases[] = {
      {2, "BASE", 1001, "Undefined function", "", "NINCS",
       "Error BASE/1001  Undefined function: NINCS"},
      {2, "DBF", 1001, "Open error", "vallal.dbf", "USE",
       "Error DBF/1001  Open error: vallal.dbf"},  // the file wins over the operation
      {1, "", 7, "Valami", "", "",
       "Warning ??"
       "?/7  Valami"},
  };
  for (const Case& c : cases) {
    rt::ErrorInfo e;
    e.severity = c.severity;
    e.subSystem = c.sub;
    e.subCode = c.subCode;
    e.description = c.desc;
    e.fileName = c.file;
    e.operation = c.op;
    EXPECT_EQ(ERRORMESSAGE(rt, e), c.want);
  }
}

TEST_F(ErrorSys, DivisionByZeroInAComputationGivesZeroAndGoesOn) {
  // A division by zero inside an expression yields 0, so "10 / 0 + 5" gives 5, and no key is
  // consumed.
  EXPECT_EQ(rt::evalText(rt, "10 / 0 + 5").asNum(), 5);
  EXPECT_EQ(rt::evalText(rt, "7 % 0").asNum(), 0);
  EXPECT_EQ(keys->left(), 0u);  // nobody was asked
}

TEST_F(ErrorSys, QuietRulesAskNobody) {
  struct Case {
    rt::ErrorInfo e;
    rt::ErrorAnswer::Kind want;
    bool netErr;
  };
  // The device name can turn up in the description or in fileName; in both forms the error is
  // answered Default without a question and without setting NETERR.
  rt::ErrorInfo lpt = error(rt::gen::CREATE, 2, true, true);
  lpt.description = "Létrehozási hiba: LPT3"_852;
  rt::ErrorInfo lptFile = error(rt::gen::CREATE, 2, true, true);
  lptFile.fileName = "LPT2";
  const Case cases[] = {
      {error(rt::gen::OPEN, 32, true), rt::ErrorAnswer::Default, true},
      {error(rt::gen::APPENDLOCK, 0, true), rt::ErrorAnswer::Default, true},
      {lpt, rt::ErrorAnswer::Default, false},
      {lptFile, rt::ErrorAnswer::Default, false},
  };
  const std::string screen = rt.screen().dump();
  for (const Case& c : cases) {
    // The flag is cleared before each case so one case cannot pass it to the next. The screen dump
    // checks that no alert was drawn.
    rt.areas().setNetErr(false);
    rt::ErrorAnswer a = rt.raise(c.e);
    EXPECT_EQ(a.kind, c.want) << c.e.genCode;
    EXPECT_EQ(rt.areas().netErr(), c.netErr) << c.e.genCode;
    EXPECT_EQ(rt.screen().dump(), screen);
  }
}

TEST_F(ErrorSys, ATableHeldExclusivelyElsewhereSetsNetErrQuietly) {
  const std::string table = (dir / "vallal.dbf").string();
  // A second Runtime holds the table exclusively, so the shared open in rt must fail.
  rt::Runtime other;  // the other seat
  ASSERT_TRUE(rt::createTable(other, table, {{"VKOD", 'C', 3, 0}}));
  rt::OpenOptions exclusive;
  exclusive.shared = false;
  ASSERT_TRUE(other.areas().use(table, exclusive));

  const std::string screen = rt.screen().dump();
  rt::OpenOptions shared;
  shared.shared = true;
  EXPECT_FALSE(rt.areas().use(table, shared));
  EXPECT_TRUE(rt.areas().netErr());
  EXPECT_TRUE(rt::evalText(rt, "NETERR()").asLogical());
  EXPECT_EQ(rt.screen().dump(), screen);  // nobody was asked
  EXPECT_EQ(keys->left(), 0u);

  // Once the other runtime closes the table, the same shared open succeeds and clears NETERR.
  other.areas().closeAll();
  EXPECT_TRUE(rt.areas().use(table, shared));
  EXPECT_FALSE(rt.areas().netErr());
}

TEST_F(ErrorSys, ASharingViolationWithoutDefaultIsNotQuiet) {
  // Only an open that may fail quietly becomes NETERR; this one asks.
  std::vector<rt::Bytes> shownLines, shownButtons;
  errorSettings(rt).alert = [&](rt::Runtime&, const std::vector<rt::Bytes>& lines,
                                const std::vector<rt::Bytes>& buttons) {
    shownLines = lines;
    shownButtons = buttons;
    // The alert returns the 1-based number of the chosen button, so 2 picks "Retry" and 3 picks
    // "Default"; 0 is Esc.
    return 2;  // Retry
  };
  rt::ErrorInfo e = error(rt::gen::OPEN, 32, false, true);
  e.fileName = "vallal.dbf";
  EXPECT_EQ(rt.raise(e).kind, rt::ErrorAnswer::Retry);
  EXPECT_FALSE(rt.areas().netErr());
  EXPECT_EQ(shownLines,
            (std::vector<rt::Bytes>{"Error DBF/1021  Open error: vallal.dbf", "(DOS Error 32)"}));
  EXPECT_EQ(shownButtons, (std::vector<rt::Bytes>{"Quit", "Retry"}));

  errorSettings(rt).alert = [&](rt::Runtime&, const std::vector<rt::Bytes>&,
                                const std::vector<rt::Bytes>& buttons) {
    shownButtons = buttons;
    return 3;
  };
  // canDefault adds the third button "Default" to the list.
  rt::ErrorInfo d = error(rt::gen::READ, 0, true, true);
  EXPECT_EQ(rt.raise(d).kind, rt::ErrorAnswer::Default);
  EXPECT_EQ(shownButtons, (std::vector<rt::Bytes>{"Quit", "Retry", "Default"}));
}

// Nested routines registered with RT_ROUTINE, so the logged call stack shows JOVEDIG above MAIN.
void JOVEDIG(rt::Runtime& rt) {
  RT_ROUTINE(rt, "JOVEDIG");
  RT_LINE();
  rt::evalText(rt, "NINCSILYEN(1)");
}
void MAIN(rt::Runtime& rt) {
  RT_ROUTINE(rt, "MAIN");
  RT_LINE();
  JOVEDIG(rt);
}

TEST_F(ErrorSys, UndefinedFunctionEndsWithTheLogNamingTheCaller) {
  rt.memvars().declarePublic("VERZ") = rt::Value::str("2021.04");
  // Enter takes the first button, so the undefined function ends the program with code 1 through
  // FatalExit.
  keys->key(rt::key::Enter);  // "Quit"
  int code = -1;
  std::string note;
  try {
    MAIN(rt);
  } catch (const FatalExit& x) {
    code = x.code();
    note = x.note();
  }
  EXPECT_EQ(code, 1);
  const std::string log = readLog();
  std::vector<std::string> lines;
  size_t at = 0;
  // Splits the log on CRLF. What follows the last CRLF must be the single 0x1A byte that closes
  // the file.
  for (size_t nl; (nl = log.find("\r\n", at)) != std::string::npos; at = nl + 2)
    lines.push_back(log.substr(at, nl - at));
  EXPECT_EQ(log.substr(at), "\x1A");
  ASSERT_EQ(lines.size(), 5u) << log;
  EXPECT_EQ(lines[0], "ORBEK21 2022.01.31 10:11:12");
  EXPECT_EQ(lines[1], "Verzió: 2021.04 32bites"_852);
  EXPECT_EQ(lines[2], "Error BASE/1001  Undefined function: NINCSILYEN");
  EXPECT_EQ(lines[3].substr(0, 8), "JOVEDIG(");
  // Each call-stack line ends in ")" and two spaces, the same ending as "NETUSE(12)  " in the next
  // test.
  EXPECT_EQ(lines[3].substr(lines[3].size() - 3), ")  ");
  EXPECT_EQ(lines[4].substr(0, 5), "MAIN(");

  const std::string out = err.str();
  EXPECT_NE(out.find("\nError BASE/1001  Undefined function: NINCSILYEN"), std::string::npos);
  // The error output repeats the log's stack line after "Called from", without its two trailing
  // spaces.
  EXPECT_NE(out.find("\nCalled from " + lines[3].substr(0, lines[3].size() - 2)),
            std::string::npos);
  EXPECT_EQ(note, "A hibaüzenet mentve a C:\\ORBEK21\\hibauzen.dbh fájlba");
  EXPECT_EQ(trimmedRow(24), note);
}

TEST_F(ErrorSys, WithoutVersionTheLogHasNoVersionLineAndTheDosCodeIsAppended) {
  rt::ErrorInfo e = error(rt::gen::OPEN, 5);
  e.fileName = "x.dbf";
  e.callStack = {"NETUSE(12)"};
  // Without VERZ the version line is left out, and the DOS code joins the message line with a
  // trailing space.
  errorSettings(rt).alert = [](rt::Runtime&, const auto&, const auto&) { return 0; };  // Esc
  EXPECT_THROW(rt.raise(e), FatalExit);
  EXPECT_EQ(readLog(),
            "ORBEK21 2022.01.31 10:11:12\r\n"
            "Error DBF/1021  Open error: x.dbf (DOS Error 5) \r\n"
            "NETUSE(12)  \r\n\x1A");
}

TEST_F(ErrorSys, PrinterNotReadyRetriesOrLeavesToTheRecoveryPoint) {
  std::string question;
  rt::ErrorInfo e = error(rt::gen::PRINT, 0, true, true);
  // Esc asks again; then "Újra próbálja".
  keys->look([&] { question = trimmedRow(17); }).key(rt::key::Esc).key(rt::key::Enter);
  EXPECT_EQ(rt.raise(e).kind, rt::ErrorAnswer::Retry);
  EXPECT_NE(question.find("A nyomtató nem üzemkész !"), std::string::npos);

  // "Kilépés" inside an operation with a recovery point: it ends there.
  rt.device().setPrc(10, 20);
  keys->key(rt::key::Down).key(rt::key::Enter);
  bool after = false;
  const std::string screen = rt.screen().dump();
  // recoverable returns false when its body was left early. The window opened inside is closed and
  // the screen is restored, with recoveryDepth back at 0.
  bool completed = recoverable(rt, [&] {
    WOPENC(rt, 10, 25, 14, 55, rt::frame::kSingle);
    rt.screen().say(12, 30, "nyomtatas");
    rt.raise(e);
    after = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(after);
  EXPECT_TRUE(windows(rt).open.empty());  // the operation's window is closed
  EXPECT_EQ(rt.screen().dump(), screen);
  EXPECT_EQ(rt.device().prow(), 0);
  EXPECT_EQ(rt.device().pcol(), 0);
  EXPECT_EQ(errorSettings(rt).recoveryDepth, 0);

  // Outside any: the program ends, without a log.
  keys->key(rt::key::Down).key(rt::key::Enter);
  try {
    rt.raise(e);
    ADD_FAILURE() << "went on";
  } catch (const FatalExit& x) {
    EXPECT_EQ(x.code(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "hibauzen.dbh"));
}

TEST_F(ErrorSys, CreateErrorOfAFileInUseElsewhere) {
  // With osCode 51 and a file name, the question names the file.
  rt::ErrorInfo e = error(rt::gen::CREATE, 51, true, true);
  e.fileName = "M30XML\\21m30.xml";
  std::string question;
  keys->look([&] { question = trimmedRow(17); }).key(rt::key::Enter);
  EXPECT_EQ(rt.raise(e).kind, rt::ErrorAnswer::Retry);
  EXPECT_NE(question.find("M30XML\\21m30.xml fájlt másik munkaállomás használja"),
            std::string::npos);
  keys->key(rt::key::Down).key(rt::key::Enter);
  bool ended = false;
  // Quitting this CREATE question throws FatalExit even inside recoverable, so the caught
  // exception proves the whole program would end.
  recoverable(rt, [&] {
    try {
      rt.raise(e);
    } catch (const FatalExit&) {
      ended = true;  // not merely the operation: the program
    }
  });
  EXPECT_TRUE(ended);
}

TEST_F(ErrorSys, AnAnswerTheOperationCannotTakeEndsWithTheLog) {
  rt::ErrorInfo e = error(rt::gen::ZERODIV);
  e.subSystem = "BASE";
  e.description = "Zero divisor";
  // The default answer would be a substitute value, which this caller cannot take, so the error is
  // logged and the program ends.
  e.canSubstitute = false;  // a caller that cannot use a substitute
  EXPECT_THROW(rt.raise(e), FatalExit);
  EXPECT_NE(readLog().find("Error BASE/1005  Zero divisor"), std::string::npos);
}

void CSERE(rt::Runtime& rt, rt::ErrorInfo e) {
  RT_ROUTINE(rt, "CSERE");
  RT_LINE();
  rt.raise(std::move(e));
}

TEST_F(ErrorSys, DataWidthSaysSoAndGoesOnWithTheDefault) {
  rt::ErrorInfo e = error(rt::gen::DATAWIDTH, 0, true);
  e.operation = "OSSZEG";
  std::string text, button;
  // Raised at top level, the question shows the plain text; raised from inside the routine CSERE,
  // it names the operation OSSZEG.
  keys->look([&] {
        text = trimmedRow(18);
        button = trimmedRow(20);
      })
      .key(rt::key::Enter);
  EXPECT_EQ(rt.raise(e).kind, rt::ErrorAnswer::Default);
  EXPECT_NE(text.find("│ Túl nagy szám !"), std::string::npos) << text;
  EXPECT_NE(button.find("Indítsa újra a programot és javítsa a tételt"), std::string::npos);

  keys->look([&] { text = trimmedRow(18); }).key(rt::key::Esc);
  CSERE(rt, e);
  EXPECT_NE(text.find("│ OSSZEG  túl nagy szám !"), std::string::npos) << text;
}

}  // namespace
}  // namespace toolkit::test
