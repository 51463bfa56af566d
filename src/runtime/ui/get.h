// GET/READ: entry fields edited under a picture, with WHEN and VALID
// conditions, readers of their own, exit states and nested reads.
//
// A field is bound to a memvar by name or to any getter/setter pair (a
// field image). `@ GET` adds it to the current field list (GETLIST); READ
// runs the list. The read loop moves from field to field by the exit state
// the field was left with: Up/Shift+Tab back, Down/Tab/Enter on, PgUp/PgDn/
// Ctrl+W end the read, Esc ends it discarding the active field's edit.
// Moving up from the first field stays there (READEXIT off) and so does
// moving down from the last one, except with Enter, which ends the read.
// Hot keys run inside a read with the active field's name as READVAR.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/core/functions.h"
#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"

namespace rt {

class Runtime;
class Get;

enum class GetExit { NoExit, Up, Down, Top, Bottom, Enter, Write, Escape, When };

// WHEN and VALID: true lets the field be entered / left.
using GetCond = std::function<bool(Runtime&, Get&)>;
// A reader replaces the default editing of a field. It may use the field's
// editing operations and must leave an exit state (or keep the one the
// field was entered with, to move on in the same direction). It reads keys
// with GetSystem::waitKey (hot keys run) or Keyboard::inkeyEvent (hot keys
// arrive as plain keys, e.g. an Esc to hand back to the read).
using GetReader = std::function<void(Runtime&, Get&)>;

// A compiled block as a WHEN or VALID condition: true unless it gives .F.
GetCond blockCondition(BlockRef b);

struct GetDef {
  int row = 0, col = 0;
  Bytes name;  // READVAR; kept upper case
  std::function<Value(Runtime&)> getter;
  std::function<void(Runtime&, const Value&)> setter;
  Bytes picture;
  GetCond when;
  GetCond valid;
  // "unselected,enhanced" pairs; empty: the colours in force at @ GET
  // (unselected and enhanced; standard and enhanced with INTENSITY off).
  Bytes color;
  GetReader reader;
};

// A field bound to a C++ string that outlives the read.
GetDef bytesGet(int row, int col, std::string_view name, Bytes& var, std::string_view picture = {});

// A field bound to a memvar (the visible one when read and written).
GetDef memvarGet(int row, int col, std::string_view name, std::string_view picture = {});

class Get {
 public:
  Get(Runtime& rt, GetDef def);

  int row() const { return def_.row; }
  int col() const { return def_.col; }
  const Bytes& name() const { return def_.name; }
  const Bytes& pictureText() const { return def_.picture; }
  const Picture& picture() const { return pic_; }
  const GetDef& def() const { return def_; }
  GetDef& def() { return def_; }
  Attr unselectedAttr() const { return unsel_; }
  Attr enhancedAttr() const { return enh_; }
  void setColor(std::string_view pairs);
  Type type() const { return type_; }

  // The bound variable.
  Value varGet(Runtime& rt) const { return def_.getter(rt); }
  void varPut(Runtime& rt, const Value& v) { def_.setter(rt, v); }
  // The value the field holds now: the edit buffer's while it has focus,
  // else the variable's (what Ctrl+C copies).
  Value value(Runtime& rt) const;
  // The field's text as shown: the edit buffer, or the variable under the
  // picture.
  Bytes text(Runtime& rt) const;

  bool evalWhen(Runtime& rt) { return !def_.when || def_.when(rt, *this); }
  bool evalValid(Runtime& rt) { return !def_.valid || def_.valid(rt, *this); }

  GetExit exitState = GetExit::NoExit;
  Value cargo;

  // --- editing ---
  bool hasFocus() const { return focus_; }
  const Bytes& buffer() const { return buf_; }
  int pos() const { return pos_; }
  bool changed() const { return changed_; }
  bool badDate(Runtime& rt) const;
  // The cursor went past the last editable position (typing filled it).
  bool typeOut() const { return typeOut_; }

  void setFocus(Runtime& rt);
  void killFocus(Runtime& rt);
  void display(Runtime& rt);
  // Buffer -> variable.
  void assign(Runtime& rt);
  // Variable -> buffer (after a hot key or a VALID changed the variable).
  void updateBuffer(Runtime& rt);
  // Buffer from the variable, cursor to the start.
  void reset(Runtime& rt);
  // Ctrl+U / Esc: the value the field had when it got focus.
  void undo(Runtime& rt);

  void home();
  void end();
  void left();
  void right();
  void wordLeft();
  void wordRight();
  void backspace();
  void del();
  void delEnd();
  void delWordRight();
  // A typed byte: inserted or overwriting at the cursor under the picture.
  void input(Runtime& rt, unsigned char c, bool insert);
  // "." or "," in a numeric field: the integer part aligns to the decimal
  // point and the cursor moves after it.
  void toDecPos(Runtime& rt);

 private:
  bool editable(int i) const { return i >= 0 && i < len() && slot_[i]; }
  int len() const { return static_cast<int>(buf_.size()); }
  int firstEditable() const;
  int lastEditable() const;
  int nextEditable(int i) const;  // after i; len() when none
  int prevEditable(int i) const;  // before i; -1 when none
  void makeBuffer(Runtime& rt, const Value& v);
  Value fromBuffer(Runtime& rt) const;
  void edited() {
    changed_ = true;
    clear_ = false;
  }
  void clearBuffer();

  GetDef def_;
  Picture pic_;
  Type type_ = Type::Char;
  Attr unsel_ = 0x07, enh_ = 0x70;
  bool focus_ = false;
  Bytes buf_;
  std::vector<bool> slot_;  // editable positions of buf_
  int pos_ = 0;
  int offset_ = 0;  // first shown position under @S
  bool changed_ = false;
  bool clear_ = false;  // the first typed key clears the field
  bool typeOut_ = false;
  bool minus_ = false;  // a "-" was typed into a numeric field
  Value original_;
  Number shape_;  // the numeric variable's width and decimals
  Bytes dateFmt_;
};

using GetList = std::vector<std::shared_ptr<Get>>;

// The entry system's state inside a Runtime: the current field list and
// the state of the read in progress.
class GetSystem {
 public:
  explicit GetSystem(Runtime& rt) : rt_(rt) {}

  // GETLIST.
  GetList& list() { return list_; }
  // @ GET: adds the field to GETLIST and shows it.
  Get& add(GetDef def);
  // CLEAR GETS: empties GETLIST (the fields stay on the screen); inside a
  // read it also ends the read, as READKILL(.T.) does.
  void clearGets() {
    list_.clear();
    if (active_) killRead_ = true;
  }

  // READ: runs GETLIST and empties it unless `save`. Returns UPDATED().
  bool read(bool save = false);
  // Runs any list, starting at field `pos` (1-based; 0 the first).
  bool readModal(GetList& list, int pos = 0);

  // The active field of the innermost read, or nullptr.
  Get* active() const { return active_; }
  // READVAR(): the active field's name, upper case ("" outside a read).
  Bytes readVar() const;
  // UPDATED(): whether the read running (or the last one) changed a value.
  bool updated() const { return updated_; }
  // READEXIT(): Up on the first / Down on the last field ends the read.
  bool readExit() const { return readExit_; }
  bool setReadExit(bool on) {
    bool old = readExit_;
    readExit_ = on;
    return old;
  }
  // READINSERT(): insert mode (Ins toggles it).
  bool readInsert() const;
  bool setReadInsert(bool on);
  // READKILL(.T.) / CLEAR GETS inside a read: the read ends after the key
  // being handled; the field's edit is not assigned.
  void readKill(bool on = true) { killRead_ = on; }
  bool killed() const { return killRead_; }

  // The pieces of the default reader, for readers of their own.
  bool preValidate(Get& g);
  bool postValidate(Get& g);
  void applyKey(Get& g, KeyEvent k);
  void defaultReader(Get& g);
  // Waits for a key; a hot key runs here (its variable assigned first, the
  // buffer updated after) and the wait goes on.
  KeyEvent waitKey(Get& g);

 private:
  friend class GetListScope;
  int settle(GetList& list, int pos);

  Runtime& rt_;
  GetList list_;
  Get* active_ = nullptr;
  bool updated_ = false;
  bool killRead_ = false;
  bool readExit_ = false;
  // Settling between fields.
  int lastPos_ = 0;
  GetExit lastExit_ = GetExit::NoExit;
  bool bumpTop_ = false, bumpBot_ = false;
};

// READVAR, UPDATED, READEXIT, READINSERT and READKILL for run-time
// expressions (the Runtime registers them).
void registerGetFunctions(Functions& f);

// Puts GETLIST aside for a nested form and gives back the outer list when
// the scope ends.
class GetListScope {
 public:
  explicit GetListScope(GetSystem& gs) : gs_(gs), saved_(std::move(gs.list_)) { gs.list_.clear(); }
  ~GetListScope() { gs_.list_ = std::move(saved_); }
  GetListScope(const GetListScope&) = delete;
  GetListScope& operator=(const GetListScope&) = delete;

 private:
  GetSystem& gs_;
  GetList saved_;
};

}  // namespace rt
