/*
 * Edits single fields (Get) and runs a READ over a list of them (GetSystem). A Get keeps an edit
 * buffer, buf_, built from its variable by makeBuffer, together with a parallel slot_ mask of
 * editable positions; the edit methods move pos_ among those slots, and fromBuffer turns the
 * buffer back into a value. readModal runs each field's reader in turn. The default reader runs
 * preValidate (WHEN), setFocus, a waitKey/applyKey loop, postValidate (VALID) and killFocus.
 * settle then picks the next field from the exitState that was left behind. The read state,
 * meaning updated_, killRead_, the bump flags and lastPos_/lastExit_, is saved and restored around
 * each readModal, so reads can nest.
 */
#include "runtime/ui/get.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

// Only a logical false result blocks; any other value, NIL included, counts as true.
GetCond blockCondition(BlockRef b) {
  return [b = std::move(b)](Runtime& rt, Get&) {
    Value v = b->eval(rt, {});
    return !v.isLogical() || v.asLogical();
  };
}

// The getter and setter hold `var` by reference, so the Bytes must outlive the field; the setter
// ignores values that are not strings.
GetDef bytesGet(int row, int col, std::string_view name, Bytes& var, std::string_view picture) {
  GetDef def;
  def.row = row;
  def.col = col;
  def.name = Bytes(name);
  def.picture = Bytes(picture);
  def.getter = [&var](Runtime&) { return Value::str(var); };
  def.setter = [&var](Runtime&, const Value& v) {
    if (v.isStr()) var = v.asStr();
  };
  return def;
}

GetDef memvarGet(int row, int col, std::string_view name, std::string_view picture) {
  GetDef s;
  s.row = row;
  s.col = col;
  s.name = Bytes(name);
  Bytes n(name);
  // The variable is looked up again on every read; when it is missing, the getter yields NIL,
  // which Get treats as a character field.
  s.getter = [n](Runtime& rt) {
    Value* v = rt.memvars().find(n);
    return v ? *v : Value();
  };
  s.setter = [n](Runtime& rt, const Value& v) { rt.memvars().assign(n, v); };
  s.picture = Bytes(picture);
  return s;
}

namespace {
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

// --- the field ---

Get::Get(Runtime& rt, GetDef def) : def_(std::move(def)) {
  def_.name = cp::upper(def_.name);
  pic_ = parsePicture(def_.picture);
  const Screen& scr = rt.screen();
  bool intense = rt.sets().intensity;
  // With intensity off, both the selected and the unselected colour are the standard one.
  unsel_ = intense ? scr.attr(ColorSlot::Unselected) : scr.attr(ColorSlot::Standard);
  enh_ = intense ? scr.attr(ColorSlot::Enhanced) : scr.attr(ColorSlot::Standard);
  if (!def_.color.empty()) setColor(def_.color);
  Value v = varGet(rt);
  // The field's type is fixed from the variable's value at construction and refreshed by each
  // makeBuffer.
  type_ = v.isNil() ? Type::Char : v.type();
}

void Get::setColor(std::string_view pairs) {
  size_t comma = pairs.find(',');
  // Example: "W/B,N/W" gives the unselected colour from "W/B" and the enhanced colour from "N/W";
  // a pair that does not parse keeps the colour set before.
  if (auto a = color::parsePair(pairs.substr(0, comma))) unsel_ = *a;
  if (comma != std::string_view::npos)
    if (auto a = color::parsePair(pairs.substr(comma + 1))) enh_ = *a;
}

void Get::makeBuffer(Runtime& rt, const Value& v) {
  type_ = v.isNil() ? Type::Char : v.type();
  buf_.clear();
  slot_.clear();
  minus_ = false;
  switch (type_) {
    case Type::Num: {
      shape_ = v.asNumber();
      Picture p = pic_;
      if (p.tmpl.empty()) {
        int dec = shape_.dec, w = shape_.width;
        // Example: width 8, dec 2 gives ints 8-2-1 = 5 and the template "99999.99"; width 6, dec 0
        // gives "999999". Stored in pic_ so toDecPos and fromBuffer find the point later.
        int ints = dec > 0 ? std::max(1, w - dec - 1) : std::max(1, static_cast<int>(w));
        p.tmpl = Bytes(ints, '9');
        if (dec > 0) p.tmpl += "." + Bytes(dec, '9');
        pic_.tmpl = p.tmpl;
      }
      // Only the template's shape while editing: no CR/DB/parentheses.
      p.c = p.x = p.paren = p.b = false;
      buf_ = transform(rt.sets(), v, p);
      buf_.resize(p.tmpl.size(), ' ');
      for (char t : p.tmpl) slot_.push_back(isPlaceholder(t, Type::Num));
      // Kept apart from the buffer so that a negative value whose sign was not shown or got
      // cleared still comes back negative (see fromBuffer).
      minus_ = v.asNum() < 0;
      break;
    }
    case Type::Date: {
      dateFmt_ = dateFormat(rt.sets());
      buf_ = dtoc(rt.sets(), v.asDate());
      buf_.resize(dateFmt_.size(), ' ');
      for (char c : dateFmt_) {
        // Setting bit 0x20 lowercases letters, so Y, M and D match either case; separators in the
        // date format are not editable.
        char u = static_cast<char>(c | 0x20);
        slot_.push_back(u == 'y' || u == 'm' || u == 'd');
      }
      break;
    }
    case Type::Logical: {
      buf_ = transform(rt.sets(), v, pic_);
      if (buf_.empty()) buf_ = v.asLogical() ? "T" : "F";
      bool done = false;
      for (char c : buf_) {
        // Only the first T/F/Y/N character is editable; the rest of the transformed text is shown
        // but fixed.
        bool s = !done && (c == 'T' || c == 'F' || c == 'Y' || c == 'N');
        done = done || s;
        slot_.push_back(s);
      }
      break;
    }
    default: {
      Bytes s = v.isStr() ? v.asStr() : Bytes();
      if (pic_.upper) s = cp::upper(s);
      const Bytes& t = pic_.tmpl;
      if (t.empty()) {
        buf_ = s;
        slot_.assign(s.size(), true);
        break;
      }
      // Example: a template of literal, three placeholders, literal and the value "ABCDE" show
      // literal BCD literal without R, where each literal uses up a value character, and literal
      // ABC literal with R.
      size_t k = 0;
      for (char c : t) {
        bool ph = isPlaceholder(c, Type::Char);
        if (ph) {
          unsigned char ch = k < s.size() ? static_cast<unsigned char>(s[k]) : ' ';
          if (c == '!') ch = cp::upper(ch);
          buf_ += static_cast<char>(ch);
          ++k;
        } else {
          buf_ += c;
          if (!pic_.r) ++k;  // the literal stands in the value's place
        }
        slot_.push_back(ph);
      }
      break;
    }
  }
}

Value Get::fromBuffer(Runtime& rt) const {
  switch (type_) {
    case Type::Num: {
      char point = pic_.e ? ',' : '.';
      Bytes digits;
      bool neg = false, seenPoint = false;
      for (int i = 0; i < len(); ++i) {
        unsigned char c = static_cast<unsigned char>(buf_[i]);
        // A literal adds a decimal point only where the template has '.' at that position and the
        // buffer shows the point character, which is ',' under the E picture.
        if (!slot_[i]) {
          if (c == static_cast<unsigned char>(point) && !seenPoint &&
              pic_.tmpl.size() > static_cast<size_t>(i) && pic_.tmpl[i] == '.') {
            digits += '.';
            seenPoint = true;
          }
          continue;
        }
        if (isDigit(c))
          digits += static_cast<char>(c);
        else if (c == '-')
          neg = true;
        else if (c == '.' && !seenPoint) {
          digits += '.';
          seenPoint = true;
        }
      }
      double v = val(digits);
      // A '-' anywhere in an editable slot makes the value negative; minus_ applies only when the
      // value is nonzero, so a zero never comes back as a negative zero.
      if (neg || (minus_ && v != 0)) v = -std::fabs(v);
      return Value::num(v, shape_.width, shape_.dec);
    }
    case Type::Date:
      return Value::date(ctod(rt.sets(), buf_));
    case Type::Logical: {
      for (int i = 0; i < len(); ++i)
        if (slot_[i]) {
          char c = buf_[i];
          return Value::logical(c == 'T' || c == 'Y');
        }
      return Value::logical(false);
    }
    default: {
      Bytes out;
      // With an R picture the literals were inserted for display, so only the editable characters
      // make up the value.
      if (pic_.tmpl.empty() || !pic_.r) {
        out = buf_;
      } else {
        for (int i = 0; i < len(); ++i)
          if (slot_[i]) out += buf_[i];
      }
      // The variable keeps its length: what the template did not cover
      // stays, what the template added beyond it goes.
      if (original_.isStr()) {
        const Bytes& o = original_.asStr();
        if (out.size() < o.size())
          out += o.substr(out.size());
        else
          out.resize(o.size());
      }
      return Value::str(out);
    }
  }
}

bool Get::badDate(Runtime& rt) const {
  // An all-blank date counts as empty and is accepted; a partly filled one with a blank or
  // non-digit is rejected, as is one that ctod turns into an empty date.
  if (!focus_ || type_ != Type::Date) return false;
  bool anyDigit = false;
  for (int i = 0; i < len(); ++i)
    if (slot_[i] && buf_[i] != ' ') anyDigit = true;
  if (!anyDigit) return false;
  for (int i = 0; i < len(); ++i)
    if (slot_[i] && !isDigit(static_cast<unsigned char>(buf_[i]))) return true;
  return ctod(rt.sets(), buf_).empty();
}

Value Get::value(Runtime& rt) const {
  return focus_ ? fromBuffer(rt) : varGet(rt);
}

Bytes Get::text(Runtime& rt) const {
  return focus_ ? buf_ : transform(rt.sets(), varGet(rt), pic_);
}

// When no slot is editable, the edge results are 0 for first and last, len() for next and -1 for
// prev; callers test for these.
int Get::firstEditable() const {
  for (int i = 0; i < len(); ++i)
    if (slot_[i]) return i;
  return 0;
}
int Get::lastEditable() const {
  for (int i = len() - 1; i >= 0; --i)
    if (slot_[i]) return i;
  return 0;
}
int Get::nextEditable(int i) const {
  for (++i; i < len(); ++i)
    if (slot_[i]) return i;
  return len();
}
int Get::prevEditable(int i) const {
  for (--i; i >= 0; --i)
    if (slot_[i]) return i;
  return -1;
}

void Get::setFocus(Runtime& rt) {
  // The original value is kept for undo and for the string length rule in fromBuffer.
  original_ = varGet(rt);
  makeBuffer(rt, original_);
  focus_ = true;
  changed_ = false;
  // A field with no editable slot starts already typed out, so defaultReader ends it at once with
  // Enter.
  typeOut_ = !std::count(slot_.begin(), slot_.end(), true);
  pos_ = firstEditable();
  offset_ = 0;
  // Under the K picture, and for every number, the first accepted character clears the buffer (see
  // input).
  clear_ = pic_.k || type_ == Type::Num;
  exitState = GetExit::NoExit;
  display(rt);
}

void Get::killFocus(Runtime& rt) {
  focus_ = false;
  clear_ = false;
  display(rt);
}

void Get::display(Runtime& rt) {
  Screen& scr = rt.screen();
  Bytes shown = focus_ ? buf_ : transform(rt.sets(), varGet(rt), pic_);
  int width = pic_.scroll > 0 ? pic_.scroll : static_cast<int>(shown.size());
  if (focus_) {
    if (pic_.scroll > 0) {
      if (pos_ < offset_) offset_ = pos_;
      // Scrolling window example: width 10, buffer 30, pos_ 15 and offset_ 0 move offset_ to 6, so
      // the cursor shows in the window's last cell.
      if (pos_ >= offset_ + width) offset_ = pos_ - width + 1;
      offset_ = std::clamp(offset_, 0, std::max(0, len() - width));
    }
  }
  int off = focus_ ? offset_ : 0;
  Bytes part = off < static_cast<int>(shown.size()) ? shown.substr(off, width) : Bytes();
  part.resize(width, ' ');
  scr.say(def_.row, def_.col, part, focus_ ? enh_ : unsel_);
  if (focus_) scr.setPos(def_.row, def_.col + pos_ - off);
}

void Get::assign(Runtime& rt) {
  if (!focus_) return;
  varPut(rt, fromBuffer(rt));
}

// Rebuilds the buffer from the variable after outside code (VALID, a hot key) may have changed it,
// keeping the cursor where it was if that spot is still editable.
void Get::updateBuffer(Runtime& rt) {
  if (!focus_) {
    display(rt);
    return;
  }
  int keep = pos_;
  makeBuffer(rt, varGet(rt));
  pos_ = std::clamp(keep, 0, std::max(0, len() - 1));
  if (!editable(pos_)) pos_ = firstEditable();
  display(rt);
}

void Get::reset(Runtime& rt) {
  if (!focus_) return;
  // Reformats the buffer from the value just assigned, so it shows the stored form rather than the
  // keystrokes.
  makeBuffer(rt, varGet(rt));
  pos_ = firstEditable();
  typeOut_ = false;
  clear_ = pic_.k || type_ == Type::Num;
  display(rt);
}

void Get::undo(Runtime& rt) {
  if (!focus_) return;
  makeBuffer(rt, original_);
  changed_ = false;
  pos_ = firstEditable();
  typeOut_ = false;
  display(rt);
}

void Get::home() {
  pos_ = firstEditable();
  clear_ = false;
  typeOut_ = false;
}

void Get::end() {
  int last = -1;
  // Example: an all-editable buffer "AB   " has its last character at 1, so the cursor goes to 2;
  // a full buffer lands on the last editable slot.
  for (int i = 0; i < len(); ++i)
    if (slot_[i] && buf_[i] != ' ') last = i;
  int p = last < 0 ? firstEditable() : nextEditable(last);
  pos_ = p >= len() ? lastEditable() : p;
  clear_ = false;
  typeOut_ = false;
}

void Get::left() {
  int p = prevEditable(pos_);
  if (p >= 0) pos_ = p;
  clear_ = false;
  typeOut_ = false;
}

void Get::right() {
  int p = nextEditable(pos_);
  if (p < len()) pos_ = p;
  clear_ = false;
  typeOut_ = false;
}

void Get::wordLeft() {
  int p = pos_;
  // Back over blanks, then to the start of the word.
  while (p > 0 && (buf_[p - 1] == ' ' || !editable(p - 1))) --p;
  while (p > 0 && buf_[p - 1] != ' ' && editable(p - 1)) --p;
  // When the cursor did not move (it was already at a word start), it steps back one editable
  // slot; a non-editable result falls back to the first editable slot.
  if (p == pos_ && p > 0) p = prevEditable(p);
  pos_ = editable(p) ? p : firstEditable();
  clear_ = false;
  typeOut_ = false;
}

void Get::wordRight() {
  int p = pos_;
  while (p < len() && buf_[p] != ' ') ++p;
  while (p < len() && buf_[p] == ' ') ++p;
  // Running off the end, or landing on a literal, moves to the next editable slot, or to the last
  // one when there is none.
  if (p >= len() || !editable(p)) {
    int n = p < len() ? nextEditable(p) : len();
    p = n < len() ? n : lastEditable();
  }
  pos_ = p;
  clear_ = false;
  typeOut_ = false;
}

void Get::del() {
  if (!editable(pos_)) return;
  // The editable characters right of the cursor move one place left.
  int i = pos_;
  // Example: "AB-CD" with '-' fixed and the cursor at 0 becomes "BC-D "; literals stay put while
  // the characters close up over them.
  for (int n = nextEditable(i); n < len(); i = n, n = nextEditable(n)) buf_[i] = buf_[n];
  buf_[i] = ' ';
  edited();
}

void Get::backspace() {
  int p = prevEditable(pos_);
  if (p < 0) return;
  pos_ = p;
  del();
  typeOut_ = false;
}

void Get::delEnd() {
  for (int i = pos_; i < len(); ++i)
    if (slot_[i]) buf_[i] = ' ';
  edited();
}

void Get::delWordRight() {
  // On a blank only that blank goes; otherwise the word at the cursor is deleted, and then one
  // blank after it.
  if (!editable(pos_)) return;
  if (buf_[pos_] == ' ') {
    del();
    return;
  }
  while (editable(pos_) && buf_[pos_] != ' ') del();
  if (editable(pos_) && buf_[pos_] == ' ') del();
}

void Get::clearBuffer() {
  for (int i = 0; i < len(); ++i)
    if (slot_[i]) buf_[i] = ' ';
  minus_ = false;
}

void Get::input(Runtime& rt, unsigned char c, bool insert) {
  if (!focus_ || len() == 0) return;
  // In a number, '.' or ',' does not go into the buffer; it moves the cursor past the decimal
  // point.
  if (type_ == Type::Num && (c == '.' || c == ',')) {
    toDecPos(rt);
    return;
  }
  if (!editable(pos_)) {
    int n = nextEditable(pos_);
    if (n >= len()) return;
    pos_ = n;
  }
  char t;
  switch (type_) {
    case Type::Num:
    case Type::Date:
      t = '9';
      break;
    case Type::Logical:
      t = pic_.tmpl.find_first_of("Yy") != Bytes::npos ? 'Y' : 'L';
      break;
    default:
      t = pic_.tmpl.empty() ? (pic_.upper ? '!' : 'X') : pic_.tmpl[pos_];
      break;
  }
  // The template character chosen above decides what acceptKey allows; a negative result rejects
  // the key. Dates take only digits and blanks.
  int out = acceptKey(pic_, t, c, type_ == Type::Date ? Type::Char : type_);
  if (out < 0 || (type_ == Type::Date && !isDigit(static_cast<unsigned char>(out)) && out != ' '))
    return;
  if (clear_) {
    clearBuffer();
    pos_ = firstEditable();
  }
  // A typed '-' marks the number negative even when it lands in an editable slot.
  if (type_ == Type::Num && out == '-') minus_ = true;
  if (insert) {
    // The editable characters from the cursor on move one place right.
    std::vector<int> idx;
    // Starts from an editable pos_ (ensured above), so idx lists the editable slots from the
    // cursor on; the character in the last slot is pushed out.
    for (int i = pos_; i < len(); i = nextEditable(i))
      if (slot_[i]) idx.push_back(i);
    for (size_t k = idx.size(); k-- > 1;) buf_[idx[k]] = buf_[idx[k - 1]];
  }
  buf_[pos_] = static_cast<char>(out);
  edited();
  int n = nextEditable(pos_);
  // Filling the last editable slot marks the field typed out and leaves the cursor where it is.
  if (n >= len())
    typeOut_ = true;
  else
    pos_ = n;
}

// Example: template "9999.99" and buffer "12  .50" give 12.5; the whole part 12 is rebuilt as "
// 12.00", the typed "50" is put back, and the cursor moves to the first decimal slot.
void Get::toDecPos(Runtime& rt) {
  if (type_ != Type::Num) return;
  size_t point = pic_.tmpl.find('.');
  if (point == Bytes::npos) return;
  Value v = fromBuffer(rt);
  // A buffer still waiting to be cleared counts as 0, and its decimals are blanked below.
  if (clear_) v = Value::num(0, shape_.width, shape_.dec);
  double whole = std::trunc(v.asNum());
  // The integer part right-aligned before the point, the decimals as typed.
  Bytes decimals = buf_.substr(point + 1);
  bool neg = v.asNum() < 0 || minus_;
  Number keep = shape_;
  makeBuffer(rt, Value::num(std::fabs(whole), keep.width, keep.dec));
  // makeBuffer re-derived shape_ from the temporary value, so the field's own width and decimals
  // are put back.
  shape_ = keep;
  if (neg) {
    size_t i = buf_.find_first_not_of(' ');
    // The sign goes just left of the first non-blank character, and only when there is a blank
    // there to take it.
    if (i != Bytes::npos && i > 0) buf_[i - 1] = '-';
    minus_ = true;
  }
  if (!clear_)
    buf_.replace(point + 1, decimals.size(), decimals);
  else
    for (size_t i = point + 1; i < buf_.size(); ++i)
      if (slot_[i]) buf_[i] = ' ';
  pos_ = nextEditable(static_cast<int>(point));
  if (pos_ >= len()) pos_ = lastEditable();
  edited();
}

// --- the read ---

Get& GetSystem::add(GetDef def) {
  // Shared ownership lets readModal keep the field alive while its reader runs; the field is drawn
  // as soon as it is added.
  auto g = std::make_shared<Get>(rt_, std::move(def));
  g->display(rt_);
  list_.push_back(g);
  return *g;
}

bool GetSystem::read(bool save) {
  // The read iterates over a copy, so changes to list_ during the read do not disturb it; without
  // `save`, the fields are discarded afterwards.
  GetList list = list_;
  bool r = readModal(list);
  if (!save) list_.clear();
  return r;
}

Bytes GetSystem::readVar() const {
  return active_ ? active_->name() : Bytes();
}

bool GetSystem::readInsert() const {
  return rt_.sets().insert;
}

bool GetSystem::setReadInsert(bool on) {
  bool old = rt_.sets().insert;
  rt_.sets().insert = on;
  return old;
}

bool GetSystem::preValidate(Get& g) {
  bool when = true;
  if (g.def().when) {
    // updated_ is put back, so assignments made inside WHEN do not count as edits for UPDATED().
    bool saved = updated_;
    when = g.evalWhen(rt_);
    g.display(rt_);
    updated_ = saved;
  }
  if (killRead_) {
    when = false;
    g.exitState = GetExit::Escape;
  } else {
    g.exitState = when ? GetExit::NoExit : GetExit::When;
  }
  return when;
}

bool GetSystem::postValidate(Get& g) {
  // Escape skips every check, including VALID.
  if (g.exitState == GetExit::Escape) return true;
  if (g.badDate(rt_)) {
    // A bad date keeps the field focused, with the cursor at its first editable slot.
    g.home();
    g.display(rt_);
    return false;
  }
  if (g.changed()) {
    g.assign(rt_);
    updated_ = true;
  }
  g.reset(rt_);
  bool valid = true;
  if (g.def().valid) {
    bool saved = updated_;
    valid = g.evalValid(rt_);
    g.updateBuffer(rt_);
    // As with WHEN, assignments made inside VALID do not count as updates.
    updated_ = saved;
    if (killRead_) {
      g.exitState = GetExit::Escape;
      // A read killed from inside VALID ends as Escape, whatever VALID returned.
      valid = true;
    }
  }
  return valid;
}

KeyEvent GetSystem::waitKey(Get& g) {
  Keyboard& kb = rt_.keyboard();
  for (;;) {
    KeyEvent k = kb.inkeyEvent(0.0);
    const HotKeyFn* h = kb.hotKey(k.code);
    if (!h || !*h) return k;
    HotKeyFn fn = *h;
    // The hot key sees the field's edit in its variable.
    if (g.changed()) {
      g.assign(rt_);
      updated_ = true;
    }
    // Not again while its own routine runs; put back unless it changed it.
    kb.setKey(k.code, {});
    // The destructor puts the binding back however the routine ends, unless the routine bound the
    // key to something new.
    struct Restore {
      Keyboard& kb;
      int code;
      HotKeyFn fn;
      ~Restore() {
        if (!kb.hotKey(code)) kb.setKey(code, fn);
      }
    } restore{kb, k.code, fn};
    KeyContext ctx = kb.context();
    fn(rt_, ctx.routine, ctx.line, ctx.field);
    g.updateBuffer(rt_);
    if (killRead_) {
      g.exitState = GetExit::Escape;
      // An empty event with exitState already set; defaultReader checks exitState before applying
      // it.
      return KeyEvent{};
    }
  }
}

void GetSystem::applyKey(Get& g, KeyEvent k) {
  const Sets& sets = rt_.sets();
  switch (k.code) {
    // Keys that end the field return without redrawing; editing keys break out to the display call
    // at the bottom.
    case 0:
      return;
    case key::Up:
    case key::ShiftTab:
      g.exitState = GetExit::Up;
      return;
    case key::Down:
    case key::Tab:
      g.exitState = GetExit::Down;
      return;
    case key::Enter:
      g.exitState = GetExit::Enter;
      return;
    case key::Esc:
      // With SET ESCAPE off, Esc is ignored.
      if (sets.escape) {
        g.undo(rt_);
        g.exitState = GetExit::Escape;
      }
      return;
    case key::PgUp:
    case key::CtrlW:
      g.exitState = GetExit::Write;
      return;
    case key::PgDn:  // with Ctrl: Ctrl+C, which the key filter handles
      if (!k.ctrl) g.exitState = GetExit::Write;
      return;
    case key::CtrlHome:
      g.exitState = GetExit::Top;
      return;
    case key::Ins:  // with Ctrl: Ctrl+V, which the key filter handles
      if (!k.ctrl) {
        bool on = !rt_.sets().insert;
        rt_.sets().insert = on;
        Screen& scr = rt_.screen();
        if (scr.cursor() != CursorShape::None)
          scr.setCursor(on ? CursorShape::Insert : CursorShape::Normal);
      }
      return;
    case key::CtrlU:
      g.undo(rt_);
      return;
    case key::Home:
      g.home();
      break;
    case key::End:
      g.end();
      break;
    case key::Right:
      g.right();
      break;
    case key::Left:
      g.left();
      break;
    case key::CtrlRight:
      g.wordRight();
      break;
    case key::CtrlLeft:
      g.wordLeft();
      break;
    case key::Backspace:
      g.backspace();
      break;
    case key::Del:
      g.del();
      break;
    case key::ctrl('t'):
      g.delWordRight();
      break;
    case key::CtrlY:
      g.delEnd();
      break;
    default:
      if (k.code >= 32 && k.code <= 255 && !k.ctrl) {
        g.input(rt_, static_cast<unsigned char>(k.code), sets.insert);
        // With SET CONFIRM off, filling the last slot moves on as if Enter had been pressed.
        if (g.typeOut() && !sets.confirm) g.exitState = GetExit::Enter;
      }
      break;
  }
  g.display(rt_);
}

void GetSystem::defaultReader(Get& g) {
  if (!preValidate(g)) return;
  Screen& scr = rt_.screen();
  CursorShape oldShape = scr.cursor();
  // The cursor shape follows insert mode only while the cursor is visible, and the old shape comes
  // back at the end.
  if (oldShape != CursorShape::None)
    scr.setCursor(rt_.sets().insert ? CursorShape::Insert : CursorShape::Normal);
  g.setFocus(rt_);
  while (g.exitState == GetExit::NoExit) {
    if (g.typeOut()) g.exitState = GetExit::Enter;
    while (g.exitState == GetExit::NoExit) {
      KeyEvent k = waitKey(g);
      if (g.exitState != GetExit::NoExit) break;
      applyKey(g, k);
    }
    // A rejected VALID or a bad date resets the exit, so editing resumes in the same field.
    if (!postValidate(g)) g.exitState = GetExit::NoExit;
  }
  g.killFocus(rt_);
  if (oldShape != CursorShape::None && scr.cursor() != CursorShape::None) scr.setCursor(oldShape);
}

// Returns the next field's 1-based position, or 0 to end the read. Example with 3 fields and
// READEXIT off: Down from field 3 gives 4, which is past the end, so the cursor stays on field 3
// with bumpBot_ set; Enter there ends the read; Up from field 1 returns to field 1.
int GetSystem::settle(GetList& list, int pos) {
  int n = static_cast<int>(list.size());
  // Position 0 is the start, treated as arriving from above by Down.
  GetExit exit = pos == 0 ? GetExit::Down : list[pos - 1]->exitState;
  if (exit == GetExit::Escape || exit == GetExit::Write || killRead_) return 0;
  if (exit != GetExit::When) {
    lastPos_ = pos;
    bumpTop_ = bumpBot_ = false;
  } else {
    // lastPos_ stays unchanged, so running off either end returns to the last field that was
    // actually entered.
    exit = lastExit_;  // a field passed over by its WHEN: keep going the same way
  }
  switch (exit) {
    case GetExit::Up:
      --pos;
      break;
    case GetExit::Down:
    case GetExit::Enter:
      ++pos;
      break;
    case GetExit::Top:
      pos = 1;
      bumpTop_ = true;
      exit = GetExit::Down;
      break;
    case GetExit::Bottom:
      pos = n;
      bumpBot_ = true;
      exit = GetExit::Up;
      break;
    default:
      ++pos;
      break;
  }
  if (pos == 0) {
    // Up from the first field.
    if (!readExit_ && !bumpBot_) {
      bumpTop_ = true;
      pos = lastPos_;
      exit = GetExit::Down;
    }
  } else if (pos == n + 1) {
    // Down from the last field: Enter ends the read, Down and Tab stay.
    if (!readExit_ && exit != GetExit::Enter && !bumpTop_) {
      bumpBot_ = true;
      pos = lastPos_;
      exit = GetExit::Up;
    } else {
      pos = 0;
    }
  }
  lastExit_ = exit;
  // An empty list, or Top on a list with no fields, ends here with 0.
  if (pos < 0 || pos > n) pos = 0;
  // The chosen field carries the direction, so that if its WHEN refuses, settle keeps moving the
  // same way.
  if (pos != 0) list[pos - 1]->exitState = exit;
  return pos;
}

bool GetSystem::readModal(GetList& list, int startPos) {
  struct Saved {
    GetSystem& gs;
    Get* active;
    bool updated, killRead, bumpTop, bumpBot;
    int lastPos;
    GetExit lastExit;
    bool outer;
    ~Saved() {
      gs.active_ = active;
      gs.killRead_ = killRead;
      gs.bumpTop_ = bumpTop;
      gs.bumpBot_ = bumpBot;
      gs.lastPos_ = lastPos;
      gs.lastExit_ = lastExit;
      // updated_ is put back only when this read began inside another one (active_ was set); after
      // a top-level read, UPDATED() reports this read.
      if (outer) gs.updated_ = updated;
    }
  } saved{*this,    active_,  updated_,  killRead_,         bumpTop_,
          bumpBot_, lastPos_, lastExit_, active_ != nullptr};
  active_ = nullptr;
  updated_ = false;
  killRead_ = false;
  lastPos_ = 0;
  lastExit_ = GetExit::NoExit;
  bumpTop_ = bumpBot_ = false;

  int n = static_cast<int>(list.size());
  int pos;
  // A valid start position begins there, as if the cursor had arrived by Down.
  if (startPos > 0 && startPos <= n) {
    pos = startPos;
    list[pos - 1]->exitState = GetExit::Down;
    lastPos_ = pos;
    lastExit_ = GetExit::Down;
  } else {
    pos = settle(list, 0);
  }
  Keyboard& kb = rt_.keyboard();
  const Routine* r = rt_.currentRoutine();
  while (pos != 0) {
    std::shared_ptr<Get> g = list[pos - 1];  // kept alive whatever the reader does
    active_ = g.get();
    {
      // The key context tells hot keys the routine, the line and the field being read.
      KeyContextScope ctx(kb, KeyContext{r ? r->name : "", r ? r->line : 0, g->name(), true});
      if (g->def().reader)
        g->def().reader(rt_, *g);
      else
        defaultReader(*g);
    }
    pos = settle(list, pos);
  }
  bool result = updated_;
  return result;
}

void registerGetFunctions(Functions& f) {
  auto logicalArg = [](Args a, size_t i) -> const Value* {
    return a.size() > i && a[i].isLogical() ? &a[i] : nullptr;
  };
  f.add("READVAR", [](Runtime& rt, Args) { return Value::str(rt.gets().readVar()); });
  f.add("UPDATED", [](Runtime& rt, Args) { return Value::logical(rt.gets().updated()); });
  f.add("READEXIT", [logicalArg](Runtime& rt, Args a) {
    const Value* v = logicalArg(a, 0);
    return Value::logical(v ? rt.gets().setReadExit(v->asLogical()) : rt.gets().readExit());
  });
  f.add("READINSERT", [logicalArg](Runtime& rt, Args a) {
    const Value* v = logicalArg(a, 0);
    return Value::logical(v ? rt.gets().setReadInsert(v->asLogical()) : rt.gets().readInsert());
  });
  // Always returns the kill state from before the call; a logical argument then sets it.
  f.add("READKILL", [logicalArg](Runtime& rt, Args a) {
    bool old = rt.gets().killed();
    if (const Value* v = logicalArg(a, 0)) rt.gets().readKill(v->asLogical());
    return Value::logical(old);
  });
}

}  // namespace rt
