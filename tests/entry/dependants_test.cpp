// The dependant form's checks and the dependants list opened from the person
// form.
#include <string>

#include "person_fixture.h"
#include "runtime/core/dates.h"
#include "runtime/ui/get.h"

namespace entry::test {
namespace {

constexpr int kEnter = 13, kEsc = 27;

class Dependants : public PersonFormTest {
 protected:
  Dependants() {
    rt.areas().select("ORBEK");
    store::INI(rt);
    set("XVKOD", "001");
    set("XSZEMSZAM", "8000000008");
    set("XNEV", "Kiss Anna");
    rt.memvars().declarePublic("MVKOD") = rt::Value::str("001");
    rt.memvars().declarePublic("MSZEMSZAM") = rt::Value::str("8000000008");
    rt.areas().select("ELTAR");
    store::INI(rt);  // the key images are shared: the form fills them
  }
  ~Dependants() override { rt.gets().clearGets(); }

  rt::Get& field(const std::string& image) {
    for (auto& g : rt.gets().list())
      if (g->name() == image) return *g;
    throw std::runtime_error(image + " is not on the form");
  }
  // The field's check with the value, answering a message box with Enter;
  // the message shown, if any.
  bool check(const std::string& image, const rt::Value& v, std::string* message = nullptr) {
    *rt.memvars().find(image) = v;
    // A fresh script per check: a box that did not come leaves no key behind.
    keys = std::make_shared<toolkit::test::KeysAndLooks>();
    rt.keyboard().setSource(keys);
    keys->look([this, message] {
          if (message) *message = rt.screen().dump();
        })
        .key(kEnter);
    return field(image).evalValid(rt);
  }
};

const char* const kMandatory[] = {"XESZULHELY", "XESZULIDO", "XACSNEV",    "XAUTONEV1", "XEIRSZAM",
                                  "XEHELYSEG",  "XEKOZTER",  "XEKOZTJELL", "XEHAZSZAM"};
const char* const kOptional[] = {"XEKERULET", "XEEPULET", "XELEPCSO", "XEEMELET",
                                 "XEAJTO",    "XUTONEV2", "XAUTONEV2"};

TEST_F(Dependants, FormCarriesThePersonsKeyAndShowsTheSupporter) {
  set("XVKOD", "999");  // left over from another dependant
  dependantForm(rt);
  EXPECT_EQ(str("XVKOD"), "001");
  EXPECT_EQ(str("XSZEMSZAM"), "8000000008");
  EXPECT_NE(row(2).find("Eltartó neve : Kiss Anna"), std::string::npos);
  EXPECT_NE(row(2).find("-adóazonosító: 8000000008"), std::string::npos);
  EXPECT_EQ(rt.gets().list().size(), 21u + 12u);
}

TEST_F(Dependants, WithoutTaxIdentifierTheNineFieldsAreMandatory) {
  dependantForm(rt);
  for (const char* f : kMandatory) {
    std::string shown;
    rt::Value empty = rt::Value::str(rt::Bytes(imageText(rt, f).size(), ' '));
    if (std::string(f) == "XESZULIDO") empty = rt::Value::date(rt::Date{});
    EXPECT_FALSE(check(f, empty, &shown)) << f;
    EXPECT_NE(shown.find("Kötelező, ha nincs adóazonosítója"), std::string::npos) << f;
  }
  for (const char* f : kOptional) EXPECT_TRUE(check(f, rt::Value::str(" "))) << f;
  set("XADOAZON", "8000000008");
  for (const char* f : kMandatory) {
    rt::Value empty = rt::Value::str(" ");
    if (std::string(f) == "XESZULIDO") empty = rt::Value::date(rt::Date{});
    EXPECT_TRUE(check(f, empty)) << f;
  }
}

TEST_F(Dependants, CodesDatesAndTaxIdentifier) {
  set("XADOAZON", "8000000008");
  dependantForm(rt);
  EXPECT_FALSE(check("XESZULIDO", rt::Value::date(rt::makeDate(1899, 12, 31))));
  EXPECT_TRUE(check("XESZULIDO", rt::Value::date(rt::makeDate(1900, 1, 1))));
  EXPECT_FALSE(check("XELTKOD04", rt::Value::str(" ")));
  EXPECT_FALSE(check("XELTKOD04", rt::Value::str("4")));
  for (const char* c : {"0", "1", "2", "3"}) EXPECT_TRUE(check("XELTKOD12", rt::Value::str(c)));
  EXPECT_TRUE(check("XKEDVTIPUS", rt::Value::str(" ")));
  EXPECT_FALSE(check("XKEDVTIPUS", rt::Value::str("4")));
  std::string shown;
  EXPECT_FALSE(check("XADOAZON", rt::Value::str("8000000009"), &shown));
  EXPECT_NE(shown.find("Hibás adóazonosító!"), std::string::npos);
  EXPECT_TRUE(check("XADOAZON", rt::Value::str("          ")));
}

TEST_F(Dependants, EntitlementHintOpensAndCloses) {
  dependantForm(rt);
  std::string before = rt.screen().dump();
  rt::Get& g = field("XELTJOGC");
  g.evalWhen(rt);
  EXPECT_NE(row(11).find("Jogosultság jogcíme"), std::string::npos);
  EXPECT_FALSE(check("XELTJOGC", rt::Value::str("7")));
  EXPECT_NE(row(11).find("Jogosultság jogcíme"), std::string::npos);
  EXPECT_TRUE(check("XELTJOGC", rt::Value::str("5")));
  EXPECT_EQ(rt.screen().dump(), before);
}

TEST_F(Dependants, ListGivesThePersonsKeyBackAndLeavesTheTableUnfiltered) {
  rt.areas().select("ORBEK");
  set("XVKOD", "001");
  set("XSZEMSZAM", "8000000008");
  bool filtered = false;
  keys->look([&] {
        filtered = rt.areas().cur() && rt.areas().used().alias() == "ELTAR" &&
                   rt.areas().used().hasFilter();
        // The list's own forms overwrite the shared images.
        set("XVKOD", "777");
        set("XSZEMSZAM", "1111111111");
      })
      .key(kEsc);
  EXPECT_TRUE(ELTARBE(rt));
  EXPECT_TRUE(filtered);
  EXPECT_EQ(rt.areas().used().alias(), "ORBEK");
  EXPECT_EQ(str("XVKOD"), "001");
  EXPECT_EQ(str("XSZEMSZAM"), "8000000008");
  rt.areas().select("ELTAR");
  EXPECT_FALSE(rt.areas().used().hasFilter());
  EXPECT_EQ(rt.memvars().find("MVKOD")->asStr(), "001");  // the fixture's own, not the list's
}

// The person form's guarded read has Esc and PgDn as hot keys; inside the
// dependants list they are the list's own keys again, and they come back
// when the list closes.
TEST_F(Dependants, ListGetsPlainKeysWhileThePersonReadWaits) {
  rt.areas().select("ORBEK");
  int asked = 0;
  rt.keyboard().setKey(kEsc,
                       [&](rt::Runtime&, const rt::Bytes&, int, const rt::Bytes&) { ++asked; });
  keys->key(kEsc);
  EXPECT_TRUE(ELTARBE(rt));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(keys->left(), 0u);
  ASSERT_NE(rt.keyboard().hotKey(kEsc), nullptr);
  EXPECT_TRUE(static_cast<bool>(*rt.keyboard().hotKey(kEsc)));
}

}  // namespace
}  // namespace entry::test
