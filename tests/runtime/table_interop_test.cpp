// A table written by the engine, read back by an independent DBF reader
// (Debian's python3-dbfread) field for field.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::TempDir;

// The script decodes text as cp852 with strict errors, so a byte the engine stored outside that
// codepage fails the run instead of passing as a replacement character. It prints one line of
// name:typeWIDTH.DECIMALS per field, one repr line per record, and the deleted count.
const char* kReader = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp852', char_decode_errors='strict')
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    out.write('|'.join(f.name + ':' + f.type + str(f.length) + '.' + str(f.decimal_count)
                       for f in t.fields) + '\n')
    for r in t.records:
        out.write('|'.join(repr(v) for v in r.values()) + '\n')
    out.write('deleted=%d\n' % len(list(t.deleted)))
)";

TEST(Interop, IndependentReaderSeesEveryField) {
  int err = 0;
  // Probing the import first turns a missing module into a skip rather than a failure of the run
  // below.
  if (platform::runProgram({"/usr/bin/python3", "-c", "import dbfread"}, &err) != 0)
    GTEST_SKIP() << "python3-dbfread is not installed";
  TempDir d;
  Runtime rt;
  std::string p = d.file("orbek21.dbf");
  ASSERT_TRUE(createTable(rt, p,
                          {{"NEV", 'C', 30, 0},
                           {"JOVEDELEM", 'N', 9, 0},
                           {"ARANY", 'N', 7, 2},
                           {"SZULIDO", 'D', 8, 0},
                           {"FLAG", 'L', 1, 0}}));
  ASSERT_TRUE(rt.areas().use(p));
  WorkArea& a = rt.areas().used();
  auto row = [&](const char* nevUtf8, double jov, double arany, Date dt, bool flag) {
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(cp::fromUtf8(nevUtf8)));
    a.put(1, Value::num(jov, 9, 0));
    a.put(2, Value::num(arany, 7, 2));
    a.put(3, Value::date(dt));
    a.put(4, Value::logical(flag));
  };
  row("Árvíztűrő Tükörfúrógép", 123456789, -12.5, makeDate(1975, 2, 28), true);
  // An empty Date is read back by the independent reader as None.
  row("őŐűŰ éÉáÁ", 0, 0.01, Date{}, false);
  row("Törölt Béla", -5, 1234.56, makeDate(2021, 12, 31), false);
  // Marks the third record deleted: the reader leaves it out of the records and counts it under
  // deleted.
  a.deleteRecord();
  // The areas are closed before the reader runs, so it reads the file as the engine leaves it.
  rt.areas().closeAll();

  std::string out = d.file("out.txt");
  ASSERT_EQ(platform::runProgram({"/usr/bin/python3", "-c", kReader, p, out}), 0);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "NEV:C30.0|JOVEDELEM:N9.0|ARANY:N7.2|SZULIDO:D8.0|FLAG:L1.0\n"
            "'Árvíztűrő Tükörfúrógép'|123456789|-12.5|datetime.date(1975, 2, 28)|True\n"
            "'őŐűŰ éÉáÁ'|0|0.01|None|False\n"
            "deleted=1\n");
}

}  // namespace
}  // namespace rt
