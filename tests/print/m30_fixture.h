// The M30 printout's surroundings: the print fixture with the shipped tables
// copied in and opened as the main menu opens them for item 2, the run-wide
// variables of a start-up, and a small fixed data set of companies and
// persons.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "anyk/anyk.h"
#include "calc/calc.h"
#include "fixture.h"
#include "print/jovedig.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"
#include "store/buffer.h"

namespace print::test {

using Fields = std::map<std::string, std::string>;  // field -> value (UTF-8)

// A golden text is UTF-8 with LF line ends; "␌" stands for the page end
// (form feed and carriage return) that stays inside a line.
inline const std::string kPageEnd = "␌";

// The program's preview (852, CR LF) as reviewable text.
inline std::string asReview(const std::string& prn852) {
  auto part = [](std::string_view p) {
    std::string lf;
    for (size_t i = 0; i < p.size(); ++i) {
      if (p.compare(i, 2, "\r\n") == 0) ++i;
      lf += p[i];
    }
    return rt::cp::toUtf8(lf);
  };
  std::string out;
  size_t from = 0;
  for (size_t at; (at = prn852.find("\f\r", from)) != std::string::npos; from = at + 2)
    out += part(std::string_view(prn852).substr(from, at - from)) + kPageEnd;
  return out + part(std::string_view(prn852).substr(from));
}

// A reviewable text back as the program writes it.
inline std::string fromReview(const std::string& utf8) {
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t at = utf8.find(kPageEnd, from);
    std::string part = utf8.substr(from, at == std::string::npos ? std::string::npos : at - from);
    for (char c : rt::cp::fromUtf8(part)) {
      if (c == '\n') out += '\r';
      out += c;
    }
    if (at == std::string::npos) break;
    out += "\f\r";
    from = at + kPageEnd.size();
  }
  return out;
}

inline std::string goldenPath(const std::string& name) {
  return std::string(ORBEK_SOURCE_DIR) + "/tests/print/golden/" + name;
}

// Compares a written preview with its golden text; ORBEK_UPDATE_GOLDEN=1
// rewrites the golden text instead (review the diff before committing).
inline void expectGolden(const std::string& written852, const std::string& name) {
  if (const char* u = std::getenv("ORBEK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    writeFile(goldenPath(name), asReview(written852));
    return;
  }
  std::string golden = readFile(goldenPath(name));
  ASSERT_FALSE(golden.empty()) << goldenPath(name);
  EXPECT_EQ(written852, fromReview(golden)) << "written:\n" << asReview(written852);
}

class M30Test : public PrintTest {
 protected:
  M30Test() {
    fs::create_directories(prg + "/xxx");
    for (const auto& e : fs::directory_iterator(std::string(ORBEK_BINARY_DIR) + "/xxx")) {
      fs::copy_file(e.path(), prg + "/xxx/" + e.path().filename().string());
      fs::copy_file(e.path(), prg + "/" + e.path().filename().string());
    }
    rt.applyProgramSettings();
    calc::registerCalcFunctions(rt);
    anyk::registerAnykFunctions(rt);
    rt::Memvars& m = rt.memvars();
    auto pub = [&](const char* n, rt::Value v) {
      m.declarePublic(n);
      m.assign(n, std::move(v));
    };
    pub("EV", rt::Value::str("21"));
    pub("EV4", rt::Value::str("2021"));
    pub("MAINAP", rt::Value::date(rt::makeDate(2022, 1, 20)));
    static const std::pair<const char*, const char*> kPictures[] = {
        {"PSZ", "@KR XXXXXXXXXX"},  {"PADO", "@R 99999999-9-99"}, {"PZ4", "@Z 9999"},
        {"PV8", "@EZ 99,999,999"},  {"PV8_0", "@E 99,999,999"},   {"PV9", "@EZ 999,999,999"},
        {"PV9_0", "@E 999,999,999"}};
    for (const auto& [n, p] : kPictures) pub(n, rt::Value::str(p));
    pub("KMINVKOD", rt::Value::str("001"));
    pub("KMAXVKOD", rt::Value::str("004"));
    // The main menu's choice "Mindkettő".
    m.declarePrivate("CONDI", rt::Value::str(".T..AND.nyilat$'MK'"));
    m.declarePrivate("KEZDOLD", rt::Value::integer(1));
    anyk::anykState(rt).start = [this](const std::vector<std::string>& argv, const std::string&) {
      started.push_back(argv);
      return true;
    };
    settings("EPSON", "LPT1");
    openTables();
  }
  ~M30Test() override { rt.areas().closeAll(); }

  void openTables() {
    rt::WorkAreas& a = rt.areas();
    auto open = [&](const char* file, const char* alias) {
      a.select(0);
      rt::OpenOptions o;
      o.alias = alias;
      o.shared = true;
      ASSERT_TRUE(a.use(file, o));
    };
    open("vallal", "VALLAL");
    a.used().createIndex("vallal.ntx", "vkod");
    open("eltar21", "ELTAR");
    a.used().createIndex("eltar21.ntx", "vkod+szemszam");
    open("kozter", "KOZTER");
    open("orbek21", "ORBEK");
    a.used().createIndex("orbek21.ntx", "vkod+HUNGORD(nev)");
    // The record buffer of a start-up.
    for (const char* alias : {"VALLAL", "ELTAR", "ORBEK"}) {
      a.select(alias);
      store::PUBI(rt);
    }
  }

  // Appends a record to the table of `alias`; numbers and dates
  // ("yyyymmdd") as text.
  void append(const char* alias, const Fields& f) {
    rt::WorkAreas& a = rt.areas();
    int prev = a.select(alias);
    rt::WorkArea& w = a.used();
    ASSERT_TRUE(w.appendBlank());
    for (const auto& [name, value] : f) {
      int p = w.fieldPos(rt::cp::upper(name));
      ASSERT_GT(p, 0) << name;
      put(w, p - 1, value);
    }
    w.commit();
    a.select(prev);
  }
  void put(rt::WorkArea& w, int i, const std::string& value) {
    const rt::FieldDef& fd = w.field(i);
    rt::Value v;
    if (fd.type == 'N')
      v = rt::Value::num(std::stod(value), fd.len, fd.dec);
    else if (fd.type == 'D')
      v = rt::Value::date(rt::stod(value));
    else
      v = rt::Value::str(rt::cp::fromUtf8(value));
    w.put(i, v);
  }

  // Two companies, a person with every amount filled, a payer's record,
  // one of another kind, a dividend above a thousand million and a person
  // whose company is missing.
  void dataSet() {
    append("VALLAL", {{"vkod", "001"},
                      {"vnev", "Alfa Kereskedelmi Kft."},
                      {"irszam", "1111"},
                      {"helyseg", "Budapest"},
                      {"utca", "Fő"},
                      {"kozter", "utca"},
                      {"hazszam", "1"},
                      {"epulet", "A"},
                      {"emelet", "2"},
                      {"ajto", "3"},
                      {"adoszam", "12345678242"}});
    append("VALLAL", {{"vkod", "002"},
                      {"vnev", "Béta & Társa Bt."},
                      {"irszam", "9021"},
                      {"helyseg", " Győr"},
                      {"utca", "Árpád"},
                      {"kozter", "út"},
                      {"hazszam", "5"},
                      {"adoszam", "87654321113"}});
    Fields full = {{"vkod", "001"},
                   {"szemszam", "8123456789"},
                   {"nyilat", "M"},
                   {"vanhozott", "I"},
                   {"nev", "dr. Árvíztűrő Tükörfúrógép"},
                   {"grof", "dr."},
                   {"veznev", "Árvíztűrő"},
                   {"utonev", "Tükörfúrógép"},
                   {"lveznev", "Őszi"},
                   {"lutonev", "Ágnes Ilona"},
                   {"szulido", "19750315"},
                   {"szulhely", "Újfehértó"},
                   {"anyja", "Ürge Örsike"},
                   {"irszam", "1234"},
                   {"helyseg", "Budapest"},
                   {"koztnev", "Ölyv"},
                   {"kozter", "utca"},
                   {"hazszam", "7/B"},
                   {"emelet", "3"},
                   {"ajto", "12"},
                   {"egyfornev", "Tőzsdei nyereség"}};
    append("ORBEK", full);
    // Every amount field: a distinct value, so that a misplaced column
    // shows.
    rt::WorkAreas& a = rt.areas();
    a.select("ORBEK");
    rt::WorkArea& w = a.used();
    w.goBottom();
    for (int i = 0; i < w.fieldCount(); ++i)
      if (w.field(i).type == 'N') put(w, i, std::to_string((i + 1) * 1013));
    w.commit();

    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8234567890"},
                     {"nyilat", "K"},
                     {"nev", "Kovács Éva"},
                     {"veznev", "Kovács"},
                     {"utonev", "Éva"},
                     {"helyseg", "Érd"},
                     {"irszam", "2030"},
                     {"jovedelem", "1500000"},
                     {"eloleg", "0"},
                     {"csjka01", "100000"},
                     {"csjkj01", "18500"},
                     {"csjka03", "250000"},
                     {"csjkj03", "46250"},
                     {"csjkk03", "5000"},
                     {"csjkl03", "41250"}});
    append("ORBEK",
           {{"vkod", "001"}, {"szemszam", "8345678901"}, {"nyilat", "E"}, {"nev", "Zöld Zoltán"}});
    append("ORBEK", {{"vkod", "002"},
                     {"szemszam", "8456789012"},
                     {"nyilat", "M"},
                     {"nev", "Nagy Ödön"},
                     {"veznev", "Nagy"},
                     {"utonev", "Ödön"},
                     {"oszt16", "1200000000"},
                     {"oszt16p", "1200000000"},
                     {"oszt16a", "180000000"},
                     {"oszt16l", "180000000"}});
    append("ORBEK", {{"vkod", "004"},
                     {"szemszam", "8567890123"},
                     {"nyilat", "M"},
                     {"nev", "Magány Mária"},
                     {"veznev", "Magány"},
                     {"utonev", "Mária"},
                     {"jovedelem", "99"}});
    a.select("ORBEK");
    a.used().goTop();
  }

  // The selection dialog's answers; an empty text keeps the field's value.
  struct Selection {
    std::string from, to, szemszam;
    int kezdold = 0;  // 0: keep
    std::string xml;
  };
  void select(const Selection& s) {
    using rt::key::CtrlY;
    using rt::key::Enter;
    // A field typed full moves on by itself.
    auto field = [&](const std::string& v, size_t width) {
      std::string t = rt::cp::fromUtf8(v);
      if (!t.empty()) keys->type(t);
      if (t.size() < width) keys->key(Enter);
    };
    field(s.from, 3);
    field(s.to, 3);
    field(s.szemszam, 10);
    if (s.kezdold) keys->key(CtrlY).type(std::to_string(s.kezdold));
    keys->key(Enter);
    field(s.xml, 1);
  }
  // The destination: the screen (the viewer then left with Esc, its screen
  // kept in `viewer`), or the printer with the paper question answered
  // when it comes.
  void toScreen() {
    keys->key(rt::key::Enter);
    snap(viewer);
    keys->key(rt::key::Esc);
  }
  void toPrinter(bool paperQuestion = true) {
    keys->key(rt::key::Down).key(rt::key::Enter);
    if (paperQuestion) keys->key(rt::key::Enter);
  }

  std::string preview() { return readFile(prg + "/jovedig.prn"); }

  // The pages of a preview or job (split at the page ends).
  static std::vector<std::string> pages(const std::string& job) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = job.find("\f\r", from)) != std::string::npos; from = at + 2)
      out.push_back(job.substr(from, at - from));
    if (from < job.size()) out.push_back(job.substr(from));
    return out;
  }

  std::string viewer;
  std::vector<std::vector<std::string>> started;
};

}  // namespace print::test
