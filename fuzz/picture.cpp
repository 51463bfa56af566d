// TRANSFORM, STR, VAL and CTOD over arbitrary pictures, values and date
// settings: none may crash, whatever the bytes.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/core/picture.h"
#include "runtime/runtime.h"

// Input: one selector byte, then the picture and the value text separated
// by the first newline.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One Runtime serves every input and is never deleted; the three date settings below are
  // overwritten at the start of each run, so none of them carries over from the previous input.
  static rt::Runtime* runtime = new rt::Runtime;
  if (size < 1) return 0;
  uint8_t sel = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nl = rest.find('\n');
  std::string_view picture = rest.substr(0, nl);
  // Without a newline, nl is npos: the picture takes all of the rest and the value text stays
  // empty.
  std::string_view text = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);

  rt::Sets& sets = runtime->sets();
  // Bit 3 turns century on, and the high nibble moves the epoch in steps of seven years (sel 0xF0
  // gives 1900 + 15 * 7 = 2005).
  sets.century = sel & 0x08;
  sets.epoch = 1900 + (sel >> 4) * 7;
  // Bit 6 takes the date format from the first 12 bytes of the value text, so CTOD and DTOC meet
  // arbitrary formats.
  sets.dateFormat = (sel & 0x40) ? rt::Bytes(text.substr(0, 12)) : rt::Bytes("yyyy.mm.dd");

  rt::Value v;
  // The low three bits pick the value's type; 7 leaves it NIL.
  switch (sel & 0x07) {
    case 0:
      v = rt::Value::str(text);
      break;
    case 1:
      v = rt::Value::num(rt::val(text));
      break;
    case 2: {
      double d = 0;
      // The number is the raw bytes of the text; the next four bytes, when present, give width and
      // decimals, else width 10 with no decimals.
      if (!text.empty()) std::memcpy(&d, text.data(), std::min(text.size(), sizeof d));
      int16_t wd[2] = {10, 0};
      if (text.size() > sizeof d)
        std::memcpy(wd, text.data() + sizeof d, std::min(text.size() - sizeof d, sizeof wd));
      v = rt::Value::num(d, wd[0], wd[1]);
      break;
    }
    case 3: {
      int32_t jd = 0;
      if (!text.empty()) std::memcpy(&jd, text.data(), std::min(text.size(), sizeof jd));
      v = rt::Value::date(rt::Date{jd});
      break;
    }
    case 4:
      v = rt::Value::logical(!text.empty());
      break;
    case 5:
      v = rt::Value::date(rt::ctod(sets, text));
      break;
    case 6:
      v = rt::Value::array();
      break;
    default:
      break;
  }
  try {
    rt::Bytes out = rt::transform(runtime->sets(), v, picture);
    (void)out;
  } catch (const rt::RtError&) {
  }
  if (v.isNum()) {
    const rt::Number& n = v.asNumber();
    (void)rt::str(n);
    (void)rt::strZero(n.v, static_cast<int>(picture.size()) % 300 - 20, sel % 40 - 10);
    (void)rt::roundHalfUp(n.v, sel % 64 - 32);
  }
  (void)rt::valNumber(text);
  (void)rt::dtoc(sets, rt::ctod(sets, picture));
  return 0;
}
