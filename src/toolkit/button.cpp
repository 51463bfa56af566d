// The push-button reader of an entry field.
#include "toolkit/button.h"

#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"

namespace toolkit {

// The field is drawn lit, the routine waits for one key, and the field is then drawn plain again.
void NYOMOGOMB(rt::Runtime& rt, rt::Get& g, const std::function<void(rt::Runtime&)>& action) {
  RT_ROUTINE(rt, "NYOMOGOMB");
  rt::Screen& s = rt.screen();
  const rt::Attr lit = *rt::color::parsePair("N/GR");
  const rt::Attr plain = *rt::color::parsePair("GR/N");
  rt::Bytes text = g.text(rt);
  const int labelCol = g.col() + static_cast<int>(text.size());
  s.say(g.row(), g.col(), text, lit);
  s.say(g.row(), labelCol, " Enter", lit);
  rt::KeyEvent k = rt.gets().waitKey(g);
  s.say(g.row(), g.col(), g.text(rt), plain);
  // Six spaces overwrite the six characters of " Enter".
  s.say(g.row(), labelCol, "      ");
  // Any other key, or an empty action, simply returns.
  if (k.code == rt::key::Enter && action) {
    RT_LINE();
    action(rt);
  }
}

rt::GetReader NYOMOGOMB(std::function<void(rt::Runtime&)> action) {
  // The action is moved into the reader, so the reader owns it for as long as the reader lives.
  return [action = std::move(action)](rt::Runtime& rt, rt::Get& g) { NYOMOGOMB(rt, g, action); };
}

}  // namespace toolkit
