// The runtime's dynamically typed value.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class Runtime;
class Value;

// Text inside the program is code page 852 bytes: one byte, one screen cell.
using Bytes = std::string;

// A calendar date as a Julian day number; 0 is the empty date.
struct Date {
  int32_t jd = 0;
  bool empty() const { return jd == 0; }
  friend bool operator==(Date a, Date b) = default;
  friend auto operator<=>(Date a, Date b) = default;
};

// A number keeps the width and decimals the runtime uses when it shows it
// without a picture (STR with one argument, the "?" display form).
struct Number {
  double v = 0;
  int16_t width = 10;
  int16_t dec = 0;
};

using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

// A compiled code block: an expression evaluated later, possibly with
// parameters (|a, b| ...).
class Block {
 public:
  virtual ~Block() = default;
  virtual Value eval(Runtime& rt, std::span<const Value> args) const = 0;
  // The source text, for display and for the error log.
  virtual const Bytes& source() const = 0;
};
using BlockRef = std::shared_ptr<const Block>;

enum class Type : uint8_t { Nil, Char, Num, Date, Logical, Array, Block };

class Value {
 public:
  Value() noexcept : b_(false) {}
  Value(const Value& o) : b_(false) { copyFrom(o); }
  Value(Value&& o) noexcept : b_(false) { moveFrom(std::move(o)); }
  Value& operator=(const Value& o) {
    if (this != &o) {
      reset();
      copyFrom(o);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      reset();
      moveFrom(std::move(o));
    }
    return *this;
  }
  ~Value() {
    if (holdsResource()) reset();
  }

  // Constructors are explicit per type so that 0 and "" do not surprise.
  static Value nil() { return Value(); }
  static Value str(Bytes s);
  static Value str(std::string_view s) { return str(Bytes(s)); }
  static Value str(const char* s) { return str(Bytes(s)); }
  static Value num(double v);  // width from the magnitude, decimals 0 or 2 as the runtime does
  static Value num(double v, int width, int dec) {
    Value r;
    r.n_ = Number{v, static_cast<int16_t>(width), static_cast<int16_t>(dec)};
    r.type_ = Type::Num;
    return r;
  }
  static Value integer(int64_t v);
  static Value date(Date d);
  static Value logical(bool b);
  static Value array(ArrayRef a);
  static Value array(Array a = {});
  static Value block(BlockRef b);

  Type type() const { return type_; }
  bool isNil() const { return type_ == Type::Nil; }
  bool isStr() const { return type_ == Type::Char; }
  bool isNum() const { return type_ == Type::Num; }
  bool isDate() const { return type_ == Type::Date; }
  bool isLogical() const { return type_ == Type::Logical; }
  bool isArray() const { return type_ == Type::Array; }
  bool isBlock() const { return type_ == Type::Block; }

  // Accessors; calling the wrong one raises the argument error.
  const Bytes& asStr() const;
  Bytes& asStrMut();
  double asNum() const {
    if (type_ != Type::Num) [[unlikely]]
      wrongType("asNum");
    return n_.v;
  }
  const Number& asNumber() const;
  Date asDate() const;
  bool asLogical() const;
  const ArrayRef& asArray() const;
  const BlockRef& asBlock() const;

  // The one-letter type code of VALTYPE: U C N D L A B.
  char typeLetter() const;

  // Identity for arrays and blocks, equal contents otherwise (exact
  // comparison of strings). For tests and containers, not for the language.
  bool sameAs(const Value& o) const;

 private:
  [[noreturn]] void wrongType(const char* accessor) const;
  void reset() noexcept;
  // Strings, arrays and blocks own memory; the other types are plain data.
  bool holdsResource() const {
    return type_ == Type::Char || type_ == Type::Array || type_ == Type::Block;
  }
  void copyFrom(const Value& o);
  void moveFrom(Value&& o) noexcept;

  Type type_ = Type::Nil;
  union {
    bool b_;
    Number n_;
    Date d_;
    Bytes s_;
    ArrayRef a_;
    BlockRef k_;
  };
};

}  // namespace rt
