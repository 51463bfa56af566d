/*
 * Builds and reads the tagged-union Value. Each factory starts from a default Nil value,
 * constructs or assigns the member for its type, and then sets the tag. The checked accessors
 * compare the tag and throw the BASE/1001 argument error through wrongType on a mismatch. reset,
 * copyFrom and moveFrom are the lifetime steps that the header's copy, move and destructor are
 * built from. reset destroys only the owning members (string, array and block) and sets the tag
 * back to Nil. copyFrom and moveFrom construct into storage that holds no live owning member, and
 * moveFrom leaves its source Nil.
 */
#include "runtime/core/value.h"

#include <cmath>
#include <new>

#include "runtime/core/numtext.h"
#include "runtime/error.h"

namespace rt {

Value Value::str(Bytes s) {
  Value v;
  // Placement new is needed because no Bytes object lives in the union yet; assigning would run
  // operator= on raw storage.
  new (&v.s_) Bytes(std::move(s));
  v.type_ = Type::Char;
  return v;
}

Value Value::num(double d) {
  // A computed number without a shape of its own: 10 integer places (20 for
  // large magnitudes), and two decimals when it has a fraction, as under the
  // default SET DECIMALS. Arithmetic that knows its operands uses the shape
  // helpers of numtext.h instead.
  double ip;
  // NaN and the infinities are treated as whole, so they get no decimals; for NaN, modf alone
  // would report a fraction. For example, 3.5 has the fraction 0.5 and gets 2 decimals, while 4.0
  // gets 0.
  bool whole = !std::isfinite(d) || std::modf(d, &ip) == 0.0;
  Number n = numShape(d, whole ? 0 : 2);
  return num(d, n.width, n.dec);
}

Value Value::integer(int64_t i) {
  // The shape is computed from the converted double, always with no decimals.
  double d = static_cast<double>(i);
  return num(d, numShape(d, 0).width, 0);
}

Value Value::date(Date d) {
  Value v;
  v.d_ = d;
  v.type_ = Type::Date;
  return v;
}

Value Value::logical(bool b) {
  Value v;
  v.b_ = b;
  v.type_ = Type::Logical;
  return v;
}

Value Value::array(ArrayRef a) {
  Value v;
  new (&v.a_) ArrayRef(std::move(a));
  v.type_ = Type::Array;
  return v;
}

Value Value::array(Array a) {
  return array(std::make_shared<Array>(std::move(a)));
}

Value Value::block(BlockRef b) {
  Value v;
  new (&v.k_) BlockRef(std::move(b));
  v.type_ = Type::Block;
  return v;
}

void Value::wrongType(const char* accessor) const {
  // A routine that reads a value as the wrong type is stopped here in every
  // build, as the language stops a wrong argument, instead of reading
  // another member of the union.
  ErrorInfo e;
  // The offending value rides along as the argument for the error log. The error is thrown
  // directly rather than through Runtime::raise, so no handler sees it and its call stack stays
  // empty.
  e.genCode = gen::ARG;
  e.subSystem = "BASE";
  e.subCode = 1001;
  e.description = "Argument error";
  e.operation = accessor;
  e.args.push_back(*this);
  throw RtError(std::move(e));
}

const Bytes& Value::asStr() const {
  if (type_ != Type::Char) [[unlikely]]
    wrongType("asStr");
  return s_;
}
// This accessor gives in-place write access to the string. It reports itself as "asStr" in the
// error.
Bytes& Value::asStrMut() {
  if (type_ != Type::Char) [[unlikely]]
    wrongType("asStr");
  return s_;
}
const Number& Value::asNumber() const {
  if (type_ != Type::Num) [[unlikely]]
    wrongType("asNumber");
  return n_;
}
Date Value::asDate() const {
  if (type_ != Type::Date) [[unlikely]]
    wrongType("asDate");
  return d_;
}
bool Value::asLogical() const {
  if (type_ != Type::Logical) [[unlikely]]
    wrongType("asLogical");
  return b_;
}
const ArrayRef& Value::asArray() const {
  if (type_ != Type::Array) [[unlikely]]
    wrongType("asArray");
  return a_;
}
const BlockRef& Value::asBlock() const {
  if (type_ != Type::Block) [[unlikely]]
    wrongType("asBlock");
  return k_;
}

char Value::typeLetter() const {
  switch (type_) {
    case Type::Nil:
      return 'U';
    case Type::Char:
      return 'C';
    case Type::Num:
      return 'N';
    case Type::Date:
      return 'D';
    case Type::Logical:
      return 'L';
    case Type::Array:
      return 'A';
    case Type::Block:
      return 'B';
  }
  // Reached only for a tag outside the enum.
  return 'U';
}

bool Value::sameAs(const Value& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case Type::Nil:
      return true;
    case Type::Char:
      return s_ == o.s_;
    case Type::Num:
      // Only the value is compared, not the shape, so 1 with width 10 and 1 with width 5 are the
      // same; a NaN is never the same as itself.
      return n_.v == o.n_.v;
    case Type::Date:
      return d_ == o.d_;
    case Type::Logical:
      return b_ == o.b_;
    case Type::Array:
      // shared_ptr comparison is by address, so two arrays with equal elements still differ.
      return a_ == o.a_;
    case Type::Block:
      return k_ == o.k_;
  }
  return false;
}

// Numbers, dates, logicals and Nil need no destructor. Setting the tag to Nil keeps a later reset
// or the destructor from destroying the member twice.
void Value::reset() noexcept {
  switch (type_) {
    case Type::Char:
      s_.~Bytes();
      break;
    case Type::Array:
      a_.~ArrayRef();
      break;
    case Type::Block:
      k_.~BlockRef();
      break;
    default:
      break;
  }
  type_ = Type::Nil;
}

// The caller must have reset this value or just constructed it. Copying an array or block copies
// only the shared_ptr, so both values then point at the same object.
void Value::copyFrom(const Value& o) {
  switch (o.type_) {
    case Type::Nil:
      break;
    case Type::Char:
      new (&s_) Bytes(o.s_);
      break;
    case Type::Num:
      n_ = o.n_;
      break;
    case Type::Date:
      d_ = o.d_;
      break;
    case Type::Logical:
      b_ = o.b_;
      break;
    case Type::Array:
      new (&a_) ArrayRef(o.a_);
      break;
    case Type::Block:
      new (&k_) BlockRef(o.k_);
      break;
  }
  type_ = o.type_;
}

void Value::moveFrom(Value&& o) noexcept {
  switch (o.type_) {
    case Type::Nil:
      break;
    case Type::Char:
      new (&s_) Bytes(std::move(o.s_));
      break;
    case Type::Num:
      n_ = o.n_;
      break;
    case Type::Date:
      d_ = o.d_;
      break;
    case Type::Logical:
      b_ = o.b_;
      break;
    case Type::Array:
      new (&a_) ArrayRef(std::move(o.a_));
      break;
    case Type::Block:
      new (&k_) BlockRef(std::move(o.k_));
      break;
  }
  type_ = o.type_;
  // Destroys the moved-from member and marks the source Nil, so its destructor has nothing left to
  // do.
  o.reset();
}

}  // namespace rt
