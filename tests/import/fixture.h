// A drive root with the program directory (the shipped tables) and a
// payroll program in "\TEVO" written by the generator's table writer; the
// take-over run on the headless screen with keys that answer its questions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import/import.h"
#include "payrollgen/payroll.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "store/fixture.h"

namespace import::test {

namespace fs = std::filesystem;
using payroll::Row;
using namespace rt::literals;

// S converts UTF-8 text through the codepage layer into a runtime string value, so literals with
// accented letters compare equal to what the tables hold; text() below converts the other way.
inline rt::Value S(const std::string& utf8) {
  return rt::Value::str(rt::cp::fromUtf8(utf8));
}
inline rt::Value N(double v) {
  return rt::Value::num(v);
}
// D builds a runtime date value from year, month and day via rt::makeDate.
inline rt::Value D(int y, int m, int d) {
  return rt::Value::date(rt::makeDate(y, m, d));
}

// Answers whatever the take-over asks: Enter at the directory prompt (or
// Esc), "Felülírhatók" or "Nem írhatók felül" to the question about
// existing data, OK to every message. Every screen it answered is kept.
class Answers : public rt::KeySource {
 public:
  // overwrite decides the answer to the existing-data question. escAtPrompt chooses Esc (27) over
  // Enter (13) at the directory prompt, and that prompt is answered this way only once per Answers
  // object.
  Answers(std::shared_ptr<rt::HeadlessTerminal> term, bool overwrite, bool escAtPrompt)
      : term_(std::move(term)), overwrite_(overwrite), esc_(escAtPrompt) {}
  // A zero timeout is a poll and gets no key, so only real waits dump a screen. Queued keys are
  // handed out first, in order, without a dump. Every other wait dumps the headless terminal,
  // keeps the dump and picks a key from its text. After 200 dumps it throws KeyScriptExhausted, so
  // a take-over that keeps asking ends the test instead of hanging it.
  std::optional<rt::KeyEvent> wait(int timeoutMs) override {
    if (timeoutMs == 0) return std::nullopt;
    if (!queue_.empty()) {
      int k = queue_.front();
      queue_.erase(queue_.begin());
      return rt::KeyEvent{k, false};
    }
    if (++waits_ > 200) throw rt::KeyScriptExhausted();
    std::string screen = term_->dump();
    screens.push_back(screen);
    // prompted_ makes a later screen that still shows the prompt text get plain Enter, not a
    // second Esc.
    if (screen.find("bérprogram alkönyvtára") != std::string::npos && !prompted_) {
      prompted_ = true;
      return rt::KeyEvent{esc_ ? 27 : 13, false};
    }
    // Two keystrokes over two waits: 'F' now, and the queued Enter on the next wait with no dump.
    // So each existing-data question adds exactly one screen. Without overwrite_ the screen falls
    // through to plain Enter.
    if (screen.find("cégnek adatai") != std::string::npos && overwrite_) {
      queue_.push_back(13);
      return rt::KeyEvent{'F', false};
    }
    return rt::KeyEvent{13, false};
  }
  // Whether some answered screen showed the text.
  bool saw(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // Counts screens that contain the text, not occurrences within a screen. The second-run test
  // relies on one screen per company question.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) ++n;
    return n;
  }
  // Kept in the order answered. Tests print back() when an expectation fails.
  std::vector<std::string> screens;

 private:
  std::shared_ptr<rt::HeadlessTerminal> term_;
  bool overwrite_, esc_, prompted_ = false;
  std::vector<int> queue_;
  int waits_ = 0;
};

// Builds on StoreFixture. root is the parent of its dir, so the program directory and "tevo" sit
// side by side under one temporary root.
struct ImportFixture : store::test::StoreFixture {
  fs::path root;
  std::string tevo;
  std::shared_ptr<Answers> answers;

  void SetUp() override {
    StoreFixture::SetUp();
    root = dir.parent_path();
    // The variable must be set before PathMap::fromEnvironment reads it, or the runtime would keep
    // its old paths.
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt.setPaths(platform::PathMap::fromEnvironment());
    copyShipped();
    rt::Memvars& m = rt.memvars();
    // Public memory variables are declared before any run. The year string matches the 21 in the
    // table names the tests read, and 33335 is also the amount used in the shared first-marriage
    // case.
    m.declarePublic("EV4") = rt::Value::str("2021");
    m.declarePublic("KELSOHAZ") = rt::Value::num(33335);
    m.declarePublic("SZ_UTBJ") = rt::Value::num(0.185);
    tevo = (root / "tevo").string();
  }
  void TearDown() override {
    // Diagnostics are printed only for a failed test, and only when there are any.
    if (HasFailure() && !diagnostics.str().empty())
      std::cerr << "diagnostics:\n" << diagnostics.str() << "\n";
    StoreFixture::TearDown();
    // The variable is removed and the paths reread so nothing after this test resolves into the
    // deleted root.
    unsetenv("ORBEK_ROOT");
    rt.setPaths(platform::PathMap::fromEnvironment());
  }

  // A company of the payroll program with the usual code tables.
  static payroll::Company company(const std::string& vkod, const std::string& vtipus = "1") {
    // Fields are name/value pairs. vtipus defaults to "1", and standardCodes adds the code tables
    // to the company.
    payroll::Company c;
    c.fields = {{"vkod", S(vkod)},        {"vnev", S("Próba " + vkod + " Kft.")},
                {"vtipus", S(vtipus)},    {"irszam", S("6720")},
                {"helyseg", S("Szeged")}, {"utca", S("Kárász")},
                {"kozter", S("utca")},    {"hazszam", S("5.")}};
    payroll::standardCodes(c);
    return c;
  }
  // A relation record of the person `id` (ten digits).
  static Row relation(const std::string& id, const std::string& fogjel, const std::string& fomeny,
                      rt::Value in, rt::Value out, Row extra = {}) {
    // In the payroll tables the ten-digit id is followed by one space. person() and the tests
    // still match the taken-over SZEMSZAM against the bare id.
    Row r = {{"szemszam", S(id + " ")},   {"fogjel", S(fogjel)},       {"fomeny", S(fomeny)},
             {"belepes", std::move(in)},  {"kilepes", std::move(out)}, {"nev", S("Kiss Ágnes")},
             {"veznev", S("Kiss")},       {"utonev", S("Ágnes")},      {"neme", S("2")},
             {"szulido", D(1980, 4, 12)}, {"taj", S("123456788")},     {"allampolg", S("348")}};
    // Extra fields go after the defaults, so a caller can add fields or list one of the defaults
    // again, as the taj cases do.
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
  }
  static Row month(const std::string& id, const std::string& fogjel, const std::string& fomeny,
                   int mm, Row amounts) {
    // Builds a two-digit month with a leading zero: mm 7 gives "07", mm 12 gives "12". This holds
    // only for 0 to 99.
    char m[3] = {static_cast<char>('0' + mm / 10), static_cast<char>('0' + mm % 10), 0};
    Row r = {
        {"szemszam", S(id + " ")}, {"fogjel", S(fogjel)}, {"fomeny", S(fomeny)}, {"honap", S(m)}};
    r.insert(r.end(), amounts.begin(), amounts.end());
    return r;
  }

  void writePayroll(const payroll::Payroll& p) {
    payroll::write(rt, p, tevo);
    // Every work area is closed after writing, so the take-over starts with none left open on the
    // written tables.
    rt.areas().closeAll();
  }
  void writePayroll(std::vector<payroll::Company> companies, payroll::Layout layout = {}) {
    payroll::Payroll p;
    p.layout = layout;
    p.countries = payroll::standardCountries();
    p.companies = std::move(companies);
    writePayroll(p);
  }

  // Runs the take-over over the companies given (all when empty).
  void runImport(std::set<std::string> companies = {}, bool overwrite = false, bool esc = false) {
    // A fresh Answers object for each run means a test's saw() and count() see only its latest
    // run.
    answers = std::make_shared<Answers>(term, overwrite, esc);
    rt.keyboard().setSource(answers);
    // Replaces the interactive company choice. On the area in use it marks each VKOD found in the
    // set (every one when the set is empty) with the marker byte and blanks the rest. fieldPos is
    // used one-based, hence the minus one. It then sets the last key the take-over reads.
    importSettings(rt).pick = [companies](rt::Runtime& r) {
      rt::WorkArea& v = r.areas().used();
      int flag = v.fieldPos("FLAG"), vkod = v.fieldPos("VKOD");
      for (v.goTop(); !v.eof(); v.skip(1)) {
        bool on = companies.empty() || companies.count(v.get(vkod - 1).asStr());
        v.put(flag - 1, rt::Value::str(on ? "\xFE" : " "));
      }
      r.keyboard().setLastKey('K');
    };
    ATVESZ(rt);
    rt.areas().closeAll();
  }

  // The live records of a table, field name -> value, in physical order.
  using Record = std::map<std::string, rt::Value>;
  // Opens the table in a new shared area. A table that cannot be opened gives an empty vector, not
  // a failure. Each record maps every field name to its value.
  std::vector<Record> records(const std::string& table) {
    std::vector<Record> out;
    rt::OpenOptions o;
    o.newArea = true;
    o.shared = true;
    if (!rt.areas().use(table, o)) return out;
    rt::WorkArea& a = rt.areas().used();
    for (a.goTop(); !a.eof(); a.skip(1)) {
      Record r;
      for (int i = 0; i < a.fieldCount(); ++i) r[a.field(i).name] = a.get(i);
      out.push_back(std::move(r));
    }
    rt.areas().close();
    return out;
  }
  // The one yearly record of the person at the company; fails when there
  // is not exactly one.
  Record person(const std::string& vkod, const std::string& id) {
    // With duplicates it records a failure but still returns the first match. With none it returns
    // an empty Record, whose fields then read as the sentinels of num() and text().
    std::vector<Record> found;
    for (Record& r : records("orbek21"))
      if (r["VKOD"].asStr() == vkod && r["SZEMSZAM"].asStr() == id) found.push_back(r);
    EXPECT_EQ(found.size(), 1u) << "person " << vkod << "/" << id;
    return found.empty() ? Record{} : found.front();
  }
  // -999999 stands for a field that is missing or not numeric, so comparing it with a real amount
  // fails visibly.
  static double num(const Record& r, const std::string& f) {
    auto it = r.find(f);
    return it != r.end() && it->second.isNum() ? it->second.asNum() : -999999;
  }
  static std::string text(const Record& r, const std::string& f) {
    auto it = r.find(f);
    if (it == r.end() || !it->second.isStr()) return "<none>";
    // Trailing spaces are trimmed after the UTF-8 conversion, so fixed-width fields compare with
    // bare text.
    std::string s = rt::cp::toUtf8(it->second.asStr());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

}  // namespace import::test
