// The record list: the empty list, quick search, search by form, insert,
// modify and delete with the locks of a shared directory.
#include "entry/list_fixture.h"

namespace entry::test {
namespace {

constexpr int kPgDn = 3, kDown = 24, kF1 = 28;

struct ListTest : ListFixture {
  // The record under the list cursor when the program next waits.
  void current(const char* alias, const char* fieldName, rt::Bytes& into) {
    keys->look([this, alias, fieldName, &into] { into = field(alias, fieldName); });
  }
  // Answers "Igen" to both questions of a delete.
  void confirmDelete() { keys->key('T').key('i').key(kEnter).key('i').key(kEnter); }
  // A new company through the form: number, name, a known public-space
  // type and a valid tax number; every other field left empty.
  void typeCompany(const rt::Bytes& vkod, const rt::Bytes& name) {
    keys->key('F').type(vkod).key(kEnter);
    typeCompanyRest(name);
  }
  void typeCompanyRest(const rt::Bytes& name) {
    keys->type(name).key(kEnter);
    for (int i = 0; i < 4; ++i) keys->key(kEnter);  // representative .. street
    keys->type("utca").key(kEnter);
    for (int i = 0; i < 14; ++i) keys->key(kEnter);  // house .. mailing address
    keys->type("12345676242");                       // fills the field: on to the next
    keys->key(kPgDn);                                // the rest, checked, and stored
    formDone();
  }
  // The list empties the type-ahead after a form: the next keys are typed
  // once the form is over.
  void formDone() {
    keys->look([] {});
  }
  std::vector<rt::Bytes> companies() { return column("vallal", "VKOD"); }
};

TEST_F(ListTest, EmptyListOpensOnlyTheInsertForm) {
  std::vector<rt::Bytes> shown, form;
  snapRows(shown);
  keys->key('K').key('M').key(kEnter);
  // T asks both questions and then has nothing to delete.
  confirmDelete();
  keys->key('F');
  snapRows(form);
  keys->key(kEsc).key('i').key(kEnter);  // leave the form without storing
  keys->key(kEsc);
  std::string before = screen();
  EXPECT_TRUE(DBEDFELV(rt));
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(at(shown, 1, 1, 78), std::string(32, ' ') + "Vállalkozások" + std::string(33, ' '));
  EXPECT_EQ(at(shown, 22, 14, 51), "Felvitel  - F      Módosítás - M      Kilépés - ESC");
  EXPECT_EQ(at(shown, 23, 14, 51), "Keresés - K,G      Törlés    - T                   ");
  EXPECT_EQ(at(shown, 4, 2, 3), "   ");
  EXPECT_EQ(at(shown, 5, 1, 3), "Kód");
  EXPECT_EQ(at(form, 0, 27, 16), "    Felvitel    ");
  EXPECT_EQ(at(form, 3, 2, 5), "Szám:");
  EXPECT_TRUE(companies().empty());
}

TEST_F(ListTest, QuickSearchNarrowsFromTheStartEachTime) {
  company("001", "Egy");
  company("002", "Ketto");
  person("001", "Kiss Béla"_852, "8000000008");
  person("001", "kovács Anna"_852, "8000000008");
  person("001", "Kovács Zoltán"_852, "8000000008");
  person("002", "Kovács Péter"_852, "8000000008");
  rt.areas().select("ORBEK");
  area("ORBEK").goTop();
  rt::Bytes a, b, c, d, e;
  std::vector<rt::Bytes> line, after;
  keys->key('G');
  snapRows(line);
  keys->type("001");
  current("ORBEK", "NEV", a);
  keys->type("kov");
  current("ORBEK", "NEV", b);  // 001 + KOV in any case
  keys->type("á");
  current("ORBEK", "NEV", c);
  keys->type("x");  // no key begins so: the cursor stays
  current("ORBEK", "NEV", d);
  keys->key(kEsc);  // ends the quick search only
  snapRows(after);
  keys->key('G').type("002");
  current("ORBEK", "VKOD", e);
  keys->key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(rt::cp::toUtf8(detail::rtrim(a)), "Kiss Béla");
  EXPECT_EQ(rt::cp::toUtf8(detail::rtrim(b)), "kovács Anna");
  EXPECT_EQ(rt::cp::toUtf8(detail::rtrim(c)), "kovács Anna");
  EXPECT_EQ(rt::cp::toUtf8(detail::rtrim(d)), "kovács Anna");
  EXPECT_EQ(e, "002");
  EXPECT_EQ(at(line, 22, 1, 78),
            "          Gyorskeresés (cég száma+dolgozó neve, keresés vége: ENTER)          ");
  EXPECT_EQ(at(line, 23, 20, 12), "Keresendő: _");
  EXPECT_EQ(at(after, 22, 14, 13), "Felvitel  - F");
}

TEST_F(ListTest, ContinuedSearchFindsTheNextAndThenNoMore) {
  company("001", "Alfa");
  company("002", "Beta");
  company("003", "ALFA Kft");
  company("004", "Gamma");
  area("vallal").goTop();
  rt::Bytes first, second, afterNone;
  std::string noMore;
  std::vector<rt::Bytes> fresh;
  // K: the number passes empty in a search; the name begins with "alfa".
  keys->key('K').key(kEnter).type("alfa").key(kPgDn);
  current("vallal", "VKOD", first);
  keys->key('K').key(kPgDn);  // the same criteria, unchanged: the next one
  current("vallal", "VKOD", second);
  keys->key('K').key(kPgDn);
  keys->look([&] { noMore = screen(); });
  keys->key(kEnter);
  current("vallal", "VKOD", afterNone);
  keys->key('K');  // starts from an empty form again
  snapRows(fresh);
  keys->key(kEsc).key('i').key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(first, "001");
  EXPECT_EQ(second, "003");
  EXPECT_NE(noMore.find("Nincs több..."), std::string::npos) << noMore;
  EXPECT_EQ(at(fresh, 3, 46, 10), "          ");
}

TEST_F(ListTest, SearchThatFindsNothingSaysSo) {
  company("001", "Alfa");
  std::string box;
  keys->key('K').key(kEnter).type("zz").key(kPgDn);
  keys->look([&] { box = screen(); });
  keys->key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(box.find("Nem található..."), std::string::npos) << box;
}

TEST_F(ListTest, InsertChecksTheNumberAndStores) {
  company("005", "Volt");
  std::string dup;
  // 5 is zero-filled to the existing 005: refused, then 7 is taken.
  keys->key('F').key('5').key(kEnter);
  keys->look([&] { dup = screen(); });
  keys->key(kEnter);                               // OK to the message
  keys->key(rt::key::CtrlY).key('7').key(kEnter);  // the number typed again
  typeCompanyRest("Uj ceg");
  keys->key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(dup.find("Ez már volt. Nem lehet újra felvinni !"), std::string::npos) << dup;
  EXPECT_EQ(companies(), (std::vector<rt::Bytes>{"005", "007"}));
  rt::WorkArea& v = area("vallal");
  v.goBottom();
  EXPECT_EQ(detail::rtrim(field("vallal", "VNEV")), "Uj ceg");
  EXPECT_EQ(field("vallal", "KOZTER"), "utca    ");
}

TEST_F(ListTest, ModifyWritesTheRecordEditedWhereverThePointerWent) {
  company("001", "Egy");
  company("002", "Ketto");
  area("vallal").goTop();
  // A hot key that moves the pointer, as the company list of F1 may.
  rt.keyboard().setKey(kF1, [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) {
    r.areas().area(r.areas().lookup("vallal"))->goBottom();
  });
  keys->key('M').key(rt::key::CtrlY).type("Elso").key(kF1).key(kPgDn);
  formDone();
  keys->key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(column("vallal", "VNEV"),
            (std::vector<rt::Bytes>{"Elso" + rt::Bytes(36, ' '), "Ketto" + rt::Bytes(35, ' ')}));
}

TEST_F(ListTest, DeletingACompanyTakesItsPersonsButNotTheirDependants) {
  company("001", "Egy");
  company("002", "Ketto");
  person("001", "Kiss Anna", "8000000008");
  person("002", "Nagy Ede", "8000000008");
  person("001", "Toth Ida", "8000000008");
  add("ELTAR", {{"VKOD", "001"}, {"SZEMSZAM", "8000000008"}, {"CSNEV", "Kiss"}});
  area("vallal").goTop();
  std::string question;
  keys->key('T');
  keys->look([&] { question = screen(); });
  keys->key('i').key(kEnter).key('i').key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(question.find("001 Egy törlése a dolgozók adataival együtt ?"), std::string::npos)
      << question;
  EXPECT_EQ(companies(), std::vector<rt::Bytes>{"002"});
  EXPECT_EQ(column("ORBEK", "VKOD"), std::vector<rt::Bytes>{"002"});
  EXPECT_EQ(column("ELTAR", "VKOD"), std::vector<rt::Bytes>{"001"});
}

TEST_F(ListTest, DeletingAPersonLeavesItsDependants) {
  company("001", "Egy");
  person("001", "Kiss Anna", "8000000008");
  person("001", "Toth Ida", "8000000016");
  add("ELTAR", {{"VKOD", "001"}, {"SZEMSZAM", "8000000008"}, {"CSNEV", "Kiss"}});
  rt.areas().select("ORBEK");
  area("ORBEK").goTop();
  std::string question;
  keys->key('T');
  keys->look([&] { question = screen(); });
  keys->key('i').key(kEnter).key('i').key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(question.find("Kiss Anna törlése ?"), std::string::npos) << question;
  EXPECT_EQ(column("ORBEK", "SZEMSZAM"), std::vector<rt::Bytes>{"8000000016"});
  EXPECT_EQ(column("ELTAR", "SZEMSZAM"), std::vector<rt::Bytes>{"8000000008"});
}

TEST_F(ListTest, DeleteAnsweredNoOrEscChangesNothing) {
  company("001", "Egy");
  person("001", "Kiss Anna", "8000000008");
  keys->key('T').key(kEnter);                       // "Nem"
  keys->key('T').key('i').key(kEnter).key(kEnter);  // "Igen", then "Nem"
  keys->key('T').key(kEsc);
  keys->key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(companies(), std::vector<rt::Bytes>{"001"});
  EXPECT_EQ(column("ORBEK", "VKOD"), std::vector<rt::Bytes>{"001"});
}

}  // namespace
}  // namespace entry::test
