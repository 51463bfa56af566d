// The printed forms' tests: the shipped tables open as the main menu leaves
// them, the run-wide pictures and printer settings of a start-up, a small
// fixed data set, and the golden previews kept as reviewable text.
#pragma once

#include <string>

#include "anyk/fixture.h"
#include "fixture.h"
#include "runtime/term/keydecode.h"

namespace print::test {

using anyk::test::Fields;

// A preview or printer file (852, CR LF lines, FF CR page ends) as review
// text: UTF-8 lines, a page end as "␌" closing its line, a lone CR as "␍".
inline std::string asReviewText(std::string_view b852) {
  std::string out, run;
  auto flush = [&] {
    out += rt::cp::toUtf8(run);
    run.clear();
  };
  for (size_t i = 0; i < b852.size(); ++i) {
    char c = b852[i], next = i + 1 < b852.size() ? b852[i + 1] : '\0';
    if (c == '\f' && next == '\r') {
      flush();
      out += "␌\n";
      ++i;
    } else if (c == '\r' && next == '\n') {
      flush();
      out += "\n";
      ++i;
    } else if (c == '\r') {
      flush();
      out += "␍";
    } else {
      run += c;
    }
  }
  flush();
  return out;
}

// The review text back as the bytes the program writes.
inline rt::Bytes fromReviewText(std::string utf8) {
  auto replaceAll = [&](std::string_view from, std::string_view to) {
    std::string r;
    for (size_t i = 0; i < utf8.size();) {
      if (utf8.compare(i, from.size(), from) == 0) {
        r += to;
        i += from.size();
      } else {
        r += utf8[i++];
      }
    }
    utf8 = r;
  };
  replaceAll("␌\n", "\f\x01");  // \x01 stands for the CR until the lines are done
  replaceAll("␍", "\r");
  replaceAll("\n", "\r\n");
  replaceAll("\x01", "\r");
  return rt::cp::fromUtf8(utf8);
}

inline std::string formsGoldenPath(const std::string& name) {
  return std::string(ORBEK_SOURCE_DIR) + "/tests/print/golden/" + name;
}

// The golden preview as the program writes it; ORBEK_UPDATE_GOLDEN=1
// rewrites it from `written` instead (review the diff before committing).
inline rt::Bytes goldenBytes(const std::string& name, const rt::Bytes& written) {
  if (const char* u = std::getenv("ORBEK_UPDATE_GOLDEN"); u && std::string(u) == "1")
    writeFile(formsGoldenPath(name), asReviewText(written));
  std::string golden = readFile(formsGoldenPath(name));
  EXPECT_FALSE(golden.empty()) << formsGoldenPath(name);
  return fromReviewText(golden);
}

class FormsTest : public anyk::test::AnykTest {
 protected:
  FormsTest() {
    unsetenv("ORBEK_LPT1");
    registerPrintFunctions(rt);
    rt::Memvars& m = rt.memvars();
    auto pub = [&](const char* n, rt::Value v) {
      m.declarePublic(n);
      m.assign(n, std::move(v));
    };
    static const std::pair<const char*, const char*> kPictures[] = {{"PADO", "@R 99999999-9-99"},
                                                                    {"PV9", "@EZ 999,999,999"},
                                                                    {"P8", "99999999"},
                                                                    {"PSZ", "@KR XXXXXXXXXX"}};
    for (const auto& [name, pic] : kPictures) pub(name, rt::Value::str(pic));
    pub("KMINVKOD", rt::Value::str("001"));
    pub("KMAXVKOD", rt::Value::str("004"));
    pub("PAPIRMERET", rt::Value::integer(0));
    pub("NL", rt::Value::str("\r\n"));
    m.declarePrivate("CONDI", rt::Value::str(".T..AND.nyilat$'MK'"));
    printerSettings(rt, "EPSON", "LPT1");
    dataSet();
  }

  // Four companies: 001 with the EKHO persons, 002 with a legal predecessor
  // and sixteen K-form persons (a page break), 003 with one EKHO person,
  // 004 with nobody.
  void dataSet() {
    append("VALLAL", {{"vkod", "001"},
                      {"vnev", "Árvíztűrő Tükörfúró Kft."},
                      {"irszam", "1011"},
                      {"helyseg", "Budapest"},
                      {"utca", "Fő"},
                      {"kozter", "utca"},
                      {"hazszam", "12"},
                      {"emelet", "2"},
                      {"ajto", "5"},
                      {"adoszam", "12345678242"}});
    append("VALLAL", {{"vkod", "002"},
                      {"vnev", "Őrszem Építő Zrt."},
                      {"irszam", "9021"},
                      {"helyseg", "Győr"},
                      {"utca", "Baross Gábor"},
                      {"kozter", "út"},
                      {"hazszam", "3"},
                      {"adoszam", "23456789123"},
                      {"jogelasz", "87654321213"}});
    append("VALLAL", {{"vkod", "003"},
                      {"vnev", "Ügyes Bt."},
                      {"irszam", "6720"},
                      {"helyseg", "Szeged"},
                      {"utca", "Kárász"},
                      {"kozter", "utca"},
                      {"hazszam", "1"},
                      {"adoszam", "34567890111"}});
    append(
        "VALLAL",
        {{"vkod", "004"}, {"vnev", "Üres Kft."}, {"helyseg", "Pécs"}, {"adoszam", "45678901222"}});

    // Every EKHO and K-form field filled.
    Fields full = {{"vkod", "001"},
                   {"szemszam", "8312345670"},
                   {"nyilat", "M"},
                   {"aszjell", "E"},
                   {"nev", "Őri Ágnes Úrsula"},
                   {"irszam", "1122"},
                   {"helyseg", "Budapest"},
                   {"utca", "Városmajor utca 44 B 1 3 12"},
                   {"ekhofeor", "2511"},
                   {"ekhohat", "2"},
                   {"ekho_av2", "X"},
                   {"ekho_av3", "X"},
                   {"ekhos_95", "123456"},
                   {"ok71_1", "3"},
                   {"ok71_2", "1"},
                   {"isin71", "HU0000123456"},
                   {"fajta71", "101"},
                   {"nevert71", "1500000"},
                   {"ekho_ne", "xx x"},
                   {"ekho1n", "1000"},
                   {"ekho2n", "2000"},
                   {"ekho3n", "3000"},
                   {"ekho4n", "4000"}};
    const char* cols[] = {"b15", "_15", "b95", "_95", "beg", "_eg"};
    for (int k = 1; k <= 3; ++k)
      for (int c = 0; c < 6; ++c)
        full["ekho" + std::to_string(k) + cols[c]] =
            std::to_string(k * 1000000 + (c + 1) * 111111 + 7);
    append("ORBEK", full);
    // The same person's other certificate: printed only when asked for by
    // the tax identifier.
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8312345670"},
                     {"nyilat", "E"},
                     {"aszjell", "E"},
                     {"nev", "Őri Ágnes Úrsula"},
                     {"ekho1b15", "50000"},
                     {"ekho1_15", "7500"}});
    // Revenue only in row 3.3, taken over: the rows above blank.
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8401234563"},
                     {"nyilat", "K"},
                     {"aszjell", "H"},
                     {"nev", "Kovács Éva"},
                     {"irszam", "2000"},
                     {"helyseg", "Szentendre"},
                     {"utca", "Duna korzó 5"},
                     {"ekhofeor", "3622"},
                     {"ekhohat", "1"},
                     {"ekho_av3", "X"},
                     {"ekho3b15", "800000"},
                     {"ekho3b95", "200000"},
                     {"nevert71", "250000"},
                     {"isin71", "HU0000654321"},
                     {"fajta71", "202"},
                     {"ok71_1", "6"}});
    // EKHO tax without revenue: no certificate; K91 revenue in row 3.2
    // without its take-over mark: no K91 row.
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8505050505"},
                     {"nyilat", "M"},
                     {"aszjell", "E"},
                     {"nev", "Nagy Béla"},
                     {"ekho1_15", "15000"},
                     {"ekho2_15", "3000"}});
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8606060606"},
                     {"nyilat", "M"},
                     {"aszjell", "E"},
                     {"nev", "Zsigmond Zoltán"},
                     {"ekho2b15", "90000"},
                     {"ekho2_15", "13500"}});
    // Company 002: sixteen listed persons (other certificates, so no EKHO
    // certificate for them), one without a kind of data supply.
    for (int i = 1; i <= 17; ++i) {
      char n[3];
      std::snprintf(n, sizeof n, "%02d", i);
      std::string s = std::to_string(i);
      append("ORBEK", {{"vkod", "002"},
                       {"szemszam", "84000000" + std::string(n)},
                       {"nyilat", "E"},
                       {"aszjell", i == 17 ? " " : "E"},
                       {"nev", "Teszt Elemér " + std::string(n)},
                       {"ekho_av2", "X"},
                       {"ekho2b15", std::to_string(10000 * i)},
                       {"ekho2b95", std::to_string(1000 * i)},
                       {"ekho_ne", i % 2 ? "x  x" : " xx "},
                       {"nevert71", std::to_string(100000 * i)},
                       {"isin71", "HU00000000" + std::string(n)},
                       {"fajta71", "101"},
                       {"ok71_1", std::to_string(1 + i % 6)}});
    }
    append("ORBEK", {{"vkod", "003"},
                     {"szemszam", "8707070707"},
                     {"nyilat", "M"},
                     {"aszjell", "E"},
                     {"nev", "Ürge Ödön"},
                     {"irszam", "6720"},
                     {"helyseg", "Szeged"},
                     {"utca", "Tisza Lajos körút 2"},
                     {"ekhohat", "3"},
                     {"ekho1b95", "400000"},
                     {"ekho1_95", "38000"}});
    rt.areas().select("ORBEK");
    rt.areas().used().goTop();
  }

  // Keys: the destination question answered (the screen, or the printer
  // with the paper question), the viewer of a screen run left at once.
  void screenRun() { keys->key(rt::key::Enter).key(rt::key::Esc); }
  void printerRun(bool paperAsked = true) {
    keys->key('n').key(rt::key::Enter);
    if (paperAsked) keys->key(rt::key::Enter);
  }

  rt::Bytes file(const std::string& name) { return readFile(prg + "/" + name); }
  std::string lpt1() { return readFile(root + "/lpt1.prn"); }
};

}  // namespace print::test
