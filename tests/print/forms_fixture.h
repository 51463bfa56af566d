// The EKHO and K-form printouts' surroundings: the M30 fixture's tables and
// data set, with the EKHO and K-form data added, and the answers to their
// dialogs.
#pragma once

#include <string>

#include "filing/filing.h"
#include "m30_fixture.h"

namespace print::test {

class FormsTest : public M30Test {
 protected:
  FormsTest() {
    filing::registerFilingFunctions(rt);  // the kind-of-supply dialog EPH
    rt.memvars().declarePublic("P8") = rt::Value::str("99999999");
  }

  // Sets fields of the record the condition finds in the table of `alias`.
  void change(const char* alias, const std::string& condition, const Fields& f) {
    rt::WorkAreas& a = rt.areas();
    int prev = a.select(alias);
    rt::WorkArea& w = a.used();
    ASSERT_TRUE(w.locate(rt::cp::fromUtf8(condition))) << condition;
    ASSERT_TRUE(w.rlock());
    for (const auto& [name, value] : f) {
      int p = w.fieldPos(rt::cp::upper(name));
      ASSERT_GT(p, 0) << name;
      put(w, p - 1, value);
    }
    w.commit();
    w.unlock();
    a.select(prev);
  }

  // The M30 data set with EKHO and K-form data: in 001 a person with every
  // amount (and both K forms), one with EKHO revenue in row 3.3 only (a
  // correction), one with EKHO tax but no revenue, one with row 3.2 revenue
  // not taken over; in 002 one EKHO person; the company 003 with a legal
  // predecessor and sixteen listed persons (a page break) besides one
  // without a kind of data supply; the person of the missing company 004
  // with EKHO revenue.
  void formsDataSet() {
    dataSet();
    change("ORBEK", "szemszam='8123456789'",
           {{"aszjell", "E"},
            {"ekho_av2", "X"},
            {"ekho_ne", "xx x"},
            {"ok71_1", "3"},
            {"ok71_2", "1"},
            {"isin71", "HU0000123456"},
            {"fajta71", "101"},
            {"ekhofeor", "2511"},
            {"ekhohat", "2"}});
    change("ORBEK", "szemszam='8234567890'",
           {{"aszjell", "H"},
            {"ekho_av3", "X"},
            {"ekho3b15", "800000"},
            {"ekho3b95", "200000"},
            {"nevert71", "250000"},
            {"isin71", "HU0000654321"},
            {"fajta71", "202"},
            {"ok71_1", "6"},
            {"ekho_ne", "   x"},
            {"ekhofeor", "3622"},
            {"ekhohat", "1"}});
    change("ORBEK", "szemszam='8567890123'", {{"ekho3b15", "10000"}, {"ekho3_15", "1500"}});
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8123456789"},
                     {"nyilat", "E"},
                     {"aszjell", "E"},
                     {"nev", "dr. Árvíztűrő Tükörfúrógép"},
                     {"ekho1b15", "50000"},
                     {"ekho1_15", "7500"}});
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
    append("ORBEK", {{"vkod", "002"},
                     {"szemszam", "8707070707"},
                     {"nyilat", "M"},
                     {"nev", "Ürge Ödön"},
                     {"irszam", "6720"},
                     {"helyseg", "Szeged"},
                     {"utca", "Tisza Lajos körút 2"},
                     {"ekhohat", "3"},
                     {"ekho1b95", "400000"},
                     {"ekho1_95", "38000"}});
    append("VALLAL", {{"vkod", "003"},
                      {"vnev", "Őrszem Építő Zrt."},
                      {"irszam", "9021"},
                      {"helyseg", "Győr"},
                      {"utca", "Baross Gábor"},
                      {"kozter", "út"},
                      {"hazszam", "3"},
                      {"adoszam", "23456789123"},
                      {"jogelasz", "87654321213"}});
    for (int i = 1; i <= 17; ++i) {
      char n[3];
      std::snprintf(n, sizeof n, "%02d", i);
      append("ORBEK", {{"vkod", "003"},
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
    rt.areas().select("ORBEK");
    rt.areas().used().goTop();
  }

  // The print-range dialog: each text typed over its field (empty: kept);
  // the EKHO dialog has the tax identifier too.
  void range(const std::string& from, const std::string& to) {
    field(from, 3);
    field(to, 3);
  }
  void range(const std::string& from, const std::string& to, const std::string& szemszam) {
    range(from, to);
    field(szemszam, 10);
  }
  // The kind-of-supply dialog: the initial and the correction marked or not.
  void kinds(bool initial, bool correction) {
    keys->key(initial ? rt::key::Enter : ' ');
    keys->key(correction ? 'X' : rt::key::Enter);
  }

 private:
  // A field typed full moves on by itself.
  void field(const std::string& v, size_t width) {
    rt::Bytes t = rt::cp::fromUtf8(v);
    if (!t.empty()) keys->type(t);
    if (t.size() < width) keys->key(rt::key::Enter);
  }
};

}  // namespace print::test
