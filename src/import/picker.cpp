// SEAM: until the data entry's company picker is in this build, every
// company of the table is taken.
#include "import/picker.h"

#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"

namespace import {

void UGYFELVAL(rt::Runtime& rt, int, int, int, int) {
  rt::WorkArea& v = rt.areas().used();
  int flag = v.fieldPos("FLAG");
  for (v.goTop(); flag && !v.eof(); v.skip(1)) v.put(flag - 1, rt::Value::str("\xFE"));
  v.goTop();
  rt.keyboard().setLastKey('K');
}

}  // namespace import
