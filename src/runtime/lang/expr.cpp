// The expression language: lexer and parser building the node tree, and
// the entry points.
#include "runtime/lang/expr.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/expr_nodes.h"

namespace rt::expr {

BlockRef makeClosure(std::shared_ptr<const BlockProto> proto);

namespace {

// Identifiers use only ASCII letters, digits and underscore, and cannot begin with a digit.
bool identStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool identChar(char c) {
  return identStart(c) || (c >= '0' && c <= '9');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
// ASCII-only upper-casing; names and dot words are matched case-insensitively through it.
char up(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = up(c);
  return r;
}

enum class T {
  End,
  Num,
  Str,
  Date,
  Logic,
  Ident,
  Macro,
  DotOp,
  Op,
  LParen,
  RParen,
  LBrack,
  RBrack,
  LBrace,
  RBrace,
  Comma,
  Pipe
};

// One lexer token. text is set for identifiers, dot operators and operators; val holds literal
// values; parts holds the pieces of a macro word; pos is the 0-based offset used in error
// messages.
struct Tok {
  T t = T::End;
  std::string text;  // upper-cased name, operator text, or string content
  Value val;
  std::vector<Macro::Part> parts;
  size_t pos = 0;
};

// The top-level compiled expression: no parameters.
class Compiled : public Block {
 public:
  Compiled(Bytes src, NodeP root) : src_(std::move(src)), root_(std::move(root)) {}
  // Runs the tree with no enclosing block environment, so names resolve outside any block. The
  // argument span is ignored because a top-level expression has no parameters, and DepthGuard
  // covers the whole run.
  Value eval(Runtime& rt, std::span<const Value>) const override {
    DepthGuard guard(rt);
    static const std::shared_ptr<Env> noEnv;
    Ctx c{rt, noEnv, runtimeId(rt)};
    Value out;
    root_->eval(c, out);
    return out;
  }
  const Bytes& source() const override { return src_; }
  const Node& root() const { return *root_; }

 private:
  Bytes src_;
  NodeP root_;
};

class Parser {
 public:
  Parser(Runtime& rt, std::string_view src) : rt_(rt), src_(src), rtId_(runtimeId(rt)) {}

  NodeP parseAll() {
    advance();
    if (tok_.t == T::End) error(tok_.pos, "empty expression");
    NodeP n = parseList(T::End);
    if (tok_.t != T::End) error(tok_.pos, "unexpected text");
    return n;
  }

 private:
  // Builds a syntax error with a 1-based position, the source text as the operation, and the text
  // and position as its arguments, then hands it to rt_.raise.
  [[noreturn]] void error(size_t at, const char* why) {
    ErrorInfo e;
    e.genCode = gen::SYNTAX;
    e.subSystem = "BASE";
    e.subCode = 1449;
    e.description = "Syntax error at position " + std::to_string(at + 1) + ": " + why;
    e.operation = Bytes(src_);
    e.args = {Value::str(src_), Value::integer(static_cast<int64_t>(at + 1))};
    rt_.raise(std::move(e));
    throw RtError(ErrorInfo{});  // not reached: a syntax error cannot go on
  }

  // Rejects any node whose tree height is above kMaxHeight; each composite node passes through
  // here as it is built.
  NodeP check(NodeP n) {
    if (n->height > kMaxHeight) error(tok_.pos, "expression too complex");
    return n;
  }

  // Counts nested recursion while parsing. Constructing one raises depth_ and fails past
  // kMaxParseDepth; the destructor lowers it again, also when an error unwinds the stack. It sits
  // in parseExpr, parsePrimary and the recursive prefix forms, so deeply nested input ends in a
  // syntax error instead of deep recursion.
  struct DepthCount {
    Parser& p;
    explicit DepthCount(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxParseDepth) p.error(p.tok_.pos, "nesting too deep");
    }
    ~DepthCount() { --p.depth_; }
  };

  // --- lexer ---------------------------------------------------------------

  bool dotWordAt(size_t i, std::string* word = nullptr) const {
    // Matches one of these words at offset i, ignoring case. The lexer uses it to decide whether a
    // dot is a decimal point or macro terminator, or begins an operator: in "1.AND.x" the dot
    // after 1 starts .AND.
    static const char* words[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."};
    for (const char* w : words) {
      size_t n = std::char_traits<char>::length(w);
      if (i + n > src_.size()) continue;
      bool same = true;
      for (size_t k = 0; k < n && same; ++k) same = up(src_[i + k]) == w[k];
      if (same) {
        if (word) *word = w;
        return true;
      }
    }
    return false;
  }

  // Reads an identifier, or a macro word when it contains &name. Literal pieces keep their case
  // and macro names are upper-cased: "a&b.c" gives the parts a, B (macro) and c, with the dot
  // consumed as the end of the macro name. A word with no & becomes an upper-cased Ident.
  void scanWord(Tok& t) {
    std::string lit;
    bool macro = false;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (identChar(c)) {
        lit += c;
        ++pos_;
      } else if (c == '&' && pos_ + 1 < src_.size() && identStart(src_[pos_ + 1])) {
        if (!lit.empty()) t.parts.push_back({std::move(lit), false});
        lit.clear();
        size_t b = ++pos_;
        while (pos_ < src_.size() && identChar(src_[pos_])) ++pos_;
        t.parts.push_back({upper(src_.substr(b, pos_ - b)), true});
        macro = true;
        // A dot ends the macro name unless it starts an operator word.
        if (pos_ < src_.size() && src_[pos_] == '.' && !dotWordAt(pos_)) ++pos_;
      } else {
        break;
      }
    }
    if (!macro) {
      t.t = T::Ident;
      t.text = upper(lit);
      return;
    }
    if (!lit.empty()) t.parts.push_back({std::move(lit), false});
    t.t = T::Macro;
  }

  // Takes digits with an optional fraction; numLiteral converts the text and supplies width and
  // decimals. A letter, digit or underscore right after the number, as in "12ab", is a syntax
  // error.
  void scanNumber(Tok& t) {
    size_t b = pos_;
    while (pos_ < src_.size() && digit(src_[pos_])) ++pos_;
    size_t intDigits = pos_ - b;
    int dec = 0;
    if (pos_ < src_.size() && src_[pos_] == '.' && !dotWordAt(pos_)) {
      ++pos_;
      while (pos_ < src_.size() && digit(src_[pos_])) {
        ++pos_;
        ++dec;
      }
    }
    (void)intDigits;
    (void)dec;
    Number n = numLiteral(src_.substr(b, pos_ - b));
    t.t = T::Num;
    t.val = Value::num(n.v, n.width, n.dec);
    if (pos_ < src_.size() && identChar(src_[pos_])) error(pos_, "bad number");
  }

  // Reads the next token into tok_. prevOperand_ records whether the previous token could end an
  // operand, which decides whether '[' opens a string or an index. In "a[1]" it indexes; at the
  // start, or after ":=", "[abc]" is a string. Most tokens set it true, while '(' '[' '{' ',' '|',
  // dot operators and most operators clear it.
  void advance() {
    tok_ = Tok{};
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
      ++pos_;
    Tok& t = tok_;
    t.pos = pos_;
    if (pos_ >= src_.size()) {
      t.t = T::End;
      return;
    }
    char c = src_[pos_];
    bool operand = prevOperand_;
    prevOperand_ = true;
    if (identStart(c) || (c == '&' && pos_ + 1 < src_.size() && identStart(src_[pos_ + 1]))) {
      scanWord(t);
      return;
    }
    // 0dYYYYMMDD date literal.
    if (c == '0' && pos_ + 9 < src_.size() && (src_[pos_ + 1] == 'd' || src_[pos_ + 1] == 'D')) {
      std::string_view d = src_.substr(pos_ + 2, 8);
      if (d.size() == 8 && std::all_of(d.begin(), d.end(), digit)) {
        Date dt = stod(d);
        if (dt.empty() && d != "00000000") error(pos_, "bad date");
        pos_ += 10;
        t.t = T::Date;
        t.val = Value::date(dt);
        return;
      }
    }
    if (digit(c) || (c == '.' && pos_ + 1 < src_.size() && digit(src_[pos_ + 1]))) {
      scanNumber(t);
      return;
    }
    if (c == '.') {
      std::string w;
      if (!dotWordAt(pos_, &w)) error(pos_, "unexpected '.'");
      pos_ += w.size();
      if (w == ".T." || w == ".Y." || w == ".F." || w == ".N.") {
        t.t = T::Logic;
        t.val = Value::logical(w == ".T." || w == ".Y.");
        return;
      }
      t.t = T::DotOp;
      t.text = w;
      prevOperand_ = false;
      return;
    }
    // String literals have no escapes and end at the first matching delimiter, so a string cannot
    // contain its own delimiter.
    if (c == '"' || c == '\'' || (c == '[' && !operand)) {
      char close = c == '[' ? ']' : c;
      size_t e = src_.find(close, pos_ + 1);
      if (e == std::string_view::npos) error(pos_, "unterminated string");
      t.t = T::Str;
      t.val = Value::str(src_.substr(pos_ + 1, e - pos_ - 1));
      pos_ = e + 1;
      return;
    }
    switch (c) {
      case '(':
        t.t = T::LParen;
        prevOperand_ = false;
        ++pos_;
        return;
      case ')':
        t.t = T::RParen;
        ++pos_;
        return;
      case '[':
        t.t = T::LBrack;
        prevOperand_ = false;
        ++pos_;
        return;
      case ']':
        t.t = T::RBrack;
        ++pos_;
        return;
      case '{':
        t.t = T::LBrace;
        prevOperand_ = false;
        ++pos_;
        return;
      case '}':
        t.t = T::RBrace;
        ++pos_;
        return;
      case ',':
        t.t = T::Comma;
        prevOperand_ = false;
        ++pos_;
        return;
      case '|':
        t.t = T::Pipe;
        prevOperand_ = false;
        ++pos_;
        return;
      default:
        break;
    }
    // Longer operators come before their prefixes, so the first match is the longest: "**=" is
    // tried before "**" and "*", and "<=" before "<".
    static const char* ops[] = {
        "**=", ":=", "+=", "-=", "*=", "/=", "%=", "^=", "==", "!=", "<>", "<=", ">=", "->", "++",
        "--",  "**", "+",  "-",  "*",  "/",  "%",  "^",  "=",  "<",  ">",  "#",  "$",  "!",  "&"};
    for (const char* o : ops) {
      size_t n = std::char_traits<char>::length(o);
      if (src_.substr(pos_, n) == o) {
        t.t = T::Op;
        t.text = o;
        pos_ += n;
        // After a postfix ++/-- an operand has ended; otherwise one follows.
        prevOperand_ = (t.text == "++" || t.text == "--") && operand;
        return;
      }
    }
    error(pos_, "unexpected character");
  }

  bool isOp(const char* o) const { return tok_.t == T::Op && tok_.text == o; }
  bool isDot(const char* o) const { return tok_.t == T::DotOp && tok_.text == o; }
  void expect(T t, const char* what) {
    if (tok_.t != t) error(tok_.pos, what);
    advance();
  }

  // --- grammar, lowest precedence first --------------------------------------

  // e1, e2, ... up to (not including) the closing token.
  NodeP parseList(T close) {
    // A single item is returned as it is, and two or more become a List node; the caller checks
    // the closing token.
    std::vector<NodeP> items;
    items.push_back(parseExpr());
    while (tok_.t == T::Comma) {
      advance();
      items.push_back(parseExpr());
    }
    (void)close;
    if (items.size() == 1) return std::move(items[0]);
    return check(std::make_unique<List>(std::move(items)));
  }

  // Assignment is the lowest level and right-associative, since the right side is parsed by
  // parseExpr again: "a := b := 1" assigns to b first. A plain "=" never reaches here, because
  // parseRel takes it as a comparison. The target's assignability is checked before the right side
  // is parsed.
  NodeP parseExpr() {
    DepthCount dc(*this);
    NodeP left = parseOr();
    if (tok_.t == T::Op) {
      static const struct {
        const char* text;
        bool compound;
        Op op;
      } assigns[] = {{":=", false, Op::Add}, {"+=", true, Op::Add}, {"-=", true, Op::Sub},
                     {"*=", true, Op::Mul},  {"/=", true, Op::Div}, {"%=", true, Op::Mod},
                     {"^=", true, Op::Pow},  {"**=", true, Op::Pow}};
      for (const auto& a : assigns) {
        if (tok_.text != a.text) continue;
        if (!left->assignable()) error(tok_.pos, "cannot assign to this");
        advance();
        NodeP right = parseExpr();
        return check(std::make_unique<Assign>(std::move(left), std::move(right), a.compound, a.op));
      }
    }
    return left;
  }

  // Builds a left-associative chain; And binds tighter than Or because each whole And chain is one
  // operand here.
  NodeP parseOr() {
    NodeP left = parseAnd();
    while (isDot(".OR.")) {
      advance();
      left = check(std::make_unique<Binary>(Op::Or, std::move(left), parseAnd()));
    }
    return left;
  }

  NodeP parseAnd() {
    NodeP left = parseNot();
    while (isDot(".AND.")) {
      advance();
      left = check(std::make_unique<Binary>(Op::And, std::move(left), parseNot()));
    }
    return left;
  }

  // ".NOT." and "!" are interchangeable and may repeat, each level counted by DepthCount. The
  // operand is a comparison, so "!a = b" negates the whole comparison.
  NodeP parseNot() {
    if (isDot(".NOT.") || isOp("!")) {
      DepthCount dc(*this);
      advance();
      return check(std::make_unique<Unary>(Op::Not, parseNot()));
    }
    return parseRel();
  }

  // Comparisons chain to the left: "a < b < c" parses as (a < b) < c. Any operator not in this
  // table ends the loop and is left for a lower level, such as ":=" for parseExpr.
  NodeP parseRel() {
    NodeP left = parseAdd();
    for (;;) {
      if (tok_.t != T::Op) return left;
      static const struct {
        const char* text;
        Op op;
      } rels[] = {{"=", Op::Eq},  {"==", Op::ExactEq}, {"!=", Op::Ne}, {"<>", Op::Ne},
                  {"#", Op::Ne},  {"<", Op::Lt},       {"<=", Op::Le}, {">", Op::Gt},
                  {">=", Op::Ge}, {"$", Op::In}};
      const Op* found = nullptr;
      for (const auto& r : rels)
        if (tok_.text == r.text) found = &r.op;
      if (!found) return left;
      Op op = *found;
      advance();
      left = check(std::make_unique<Binary>(op, std::move(left), parseAdd()));
    }
  }

  NodeP parseAdd() {
    NodeP left = parseMul();
    while (isOp("+") || isOp("-")) {
      Op op = tok_.text == "+" ? Op::Add : Op::Sub;
      advance();
      left = check(std::make_unique<Binary>(op, std::move(left), parseMul()));
    }
    return left;
  }

  NodeP parseMul() {
    NodeP left = parsePow();
    while (isOp("*") || isOp("/") || isOp("%")) {
      Op op = tok_.text == "*" ? Op::Mul : tok_.text == "/" ? Op::Div : Op::Mod;
      advance();
      left = check(std::make_unique<Binary>(op, std::move(left), parsePow()));
    }
    return left;
  }

  // Powers are left-associative here: 2^3^2 is (2^3)^2. Their operands come from parseUnary, so
  // "-2^2" parses as (-2)^2.
  NodeP parsePow() {
    NodeP left = parseUnary();
    while (isOp("**") || isOp("^")) {
      advance();
      left = check(std::make_unique<Binary>(Op::Pow, std::move(left), parseUnary()));
    }
    return left;
  }

  NodeP parseUnary() {
    if (isOp("-") || isOp("+")) {
      DepthCount dc(*this);
      Op op = tok_.text == "-" ? Op::Neg : Op::Plus;
      advance();
      return check(std::make_unique<Unary>(op, parseUnary()));
    }
    // Prefix ++ and -- need an assignable target; the error names the position of the operator,
    // not of the operand.
    if (isOp("++") || isOp("--")) {
      DepthCount dc(*this);
      bool inc = tok_.text == "++";
      size_t at = tok_.pos;
      advance();
      NodeP target = parseUnary();
      if (!target->assignable()) error(at, "cannot assign to this");
      return check(std::make_unique<IncDec>(std::move(target), inc, true));
    }
    return parsePostfix();
  }

  NodeP parsePostfix() {
    NodeP n = parsePrimary();
    for (;;) {
      if (tok_.t == T::LBrack) {
        advance();
        for (;;) {
          NodeP i = parseExpr();
          // Each index in a comma list nests one more Index node: a[1,2] is built as
          // Index(Index(a,1),2), the same as a[1][2].
          n = check(std::make_unique<Index>(std::move(n), std::move(i)));
          if (tok_.t != T::Comma) break;
          advance();
        }
        expect(T::RBrack, "']' expected");
        continue;
      }
      // Postfix ++/-- attach only to an assignable node. After anything else the operator stays in
      // tok_, so "1++" ends in "unexpected text" from parseAll.
      if ((isOp("++") || isOp("--")) && n->assignable()) {
        bool inc = tok_.text == "++";
        advance();
        n = check(std::make_unique<IncDec>(std::move(n), inc, false));
        continue;
      }
      return n;
    }
  }

  // Arguments up to ')'; an empty place is NIL.
  std::vector<NodeP> parseArgs() {
    // "f(,x)" gives NIL and x, "f(x,)" gives x and NIL, and "f()" gives no arguments at all.
    std::vector<NodeP> args;
    advance();  // (
    if (tok_.t == T::RParen) {
      advance();
      return args;
    }
    for (;;) {
      if (tok_.t == T::Comma || tok_.t == T::RParen)
        args.push_back(std::make_unique<Literal>(Value()));
      else
        args.push_back(parseExpr());
      if (tok_.t == T::Comma) {
        advance();
        continue;
      }
      expect(T::RParen, "')' expected");
      return args;
    }
  }

  // Searches block parameter frames from the innermost outwards; depth counts only frames that
  // have parameters. In {|a| {|| {|b| a+b}}}, b is (0,0) and a is (1,0), since the middle frame is
  // skipped. A name found in no frame becomes an Auto NameRef.
  NodeP nameNode(const std::string& name) {
    // Block parameters, innermost block first; blocks without parameters
    // make no frame of their own.
    int depth = 0;
    for (auto it = params_.rbegin(); it != params_.rend(); ++it) {
      if (it->empty()) continue;
      auto f = std::find(it->begin(), it->end(), name);
      if (f != it->end())
        return std::make_unique<ParamRef>(depth, static_cast<int>(f - it->begin()));
      ++depth;
    }
    return std::make_unique<NameRef>(name, std::string(), NameRef::Auto);
  }

  NodeP parseBlock(size_t start) {
    // At '|' after '{'.
    advance();
    // Parameter names must be distinct identifiers; "{||" has none.
    std::vector<std::string> names;
    if (tok_.t != T::Pipe) {
      for (;;) {
        if (tok_.t != T::Ident) error(tok_.pos, "parameter name expected");
        if (std::find(names.begin(), names.end(), tok_.text) != names.end())
          error(tok_.pos, "duplicate parameter");
        names.push_back(tok_.text);
        advance();
        if (tok_.t == T::Comma) {
          advance();
          continue;
        }
        break;
      }
    }
    expect(T::Pipe, "'|' expected");
    auto proto = std::make_shared<BlockProto>();
    proto->params = static_cast<int>(names.size());
    // The frame is pushed only while the body is parsed, so nameNode sees these names; it is
    // popped before the closing brace is checked.
    params_.push_back(std::move(names));
    // An empty body yields NIL; otherwise comma-separated expressions form the body, in order.
    if (tok_.t == T::RBrace) {
      proto->body.push_back(std::make_unique<Literal>(Value()));
    } else {
      proto->body.push_back(parseExpr());
      while (tok_.t == T::Comma) {
        advance();
        proto->body.push_back(parseExpr());
      }
    }
    params_.pop_back();
    if (tok_.t != T::RBrace) error(tok_.pos, "'}' expected");
    // tok_ is the '}' here and pos_ already stands after it, so the stored source runs from the
    // opening '{' through the closing '}'.
    proto->source = Bytes(src_.substr(start, pos_ - start));
    advance();
    return check(std::make_unique<BlockLit>(std::move(proto)));
  }

  NodeP parsePrimary() {
    DepthCount dc(*this);
    // The token is moved out because advance() overwrites tok_; t keeps its text, value and parts
    // for building the node.
    Tok t = std::move(tok_);
    switch (t.t) {
      case T::Num:
      case T::Str:
      case T::Date:
      case T::Logic:
        advance();
        return std::make_unique<Literal>(std::move(t.val));
      case T::LParen: {
        advance();
        // Parentheses may hold a comma list, as in "(a, b)", which becomes a List node.
        NodeP n = parseList(T::RParen);
        expect(T::RParen, "')' expected");
        return n;
      }
      case T::LBrace: {
        advance();
        // "{|" starts a block. Otherwise this is an array literal whose empty places are NIL: "{}"
        // has no elements, "{,}" has two NILs, and "{1,}" ends with a NIL.
        if (tok_.t == T::Pipe) return parseBlock(t.pos);
        std::vector<NodeP> items;
        if (tok_.t == T::RBrace) {
          advance();
          return std::make_unique<ArrayLit>(std::move(items));
        }
        for (;;) {
          if (tok_.t == T::Comma || tok_.t == T::RBrace)
            items.push_back(std::make_unique<Literal>(Value()));
          else
            items.push_back(parseExpr());
          if (tok_.t == T::Comma) {
            advance();
            continue;
          }
          expect(T::RBrace, "'}' expected");
          return check(std::make_unique<ArrayLit>(std::move(items)));
        }
      }
      case T::Macro:
        advance();
        return std::make_unique<Macro>(std::move(t.parts));
      case T::Op:
        // A bare '&' must be followed by a parenthesised expression, which becomes a Macro node
        // over that inner expression.
        if (t.text == "&") {
          advance();
          if (tok_.t != T::LParen) error(tok_.pos, "'(' expected after '&'");
          advance();
          NodeP inner = parseExpr();
          expect(T::RParen, "')' expected");
          return check(std::make_unique<Macro>(std::move(inner)));
        }
        break;
      case T::Ident: {
        advance();
        if (tok_.t == T::LParen) {
          // IIF and IF get their own node and need exactly three argument places, so "IIF(c,,)" is
          // accepted with two NILs.
          if (t.text == "IIF" || t.text == "IF") {
            std::vector<NodeP> args = parseArgs();
            if (args.size() != 3) error(t.pos, "IIF needs three arguments");
            return check(
                std::make_unique<Iif>(std::move(args[0]), std::move(args[1]), std::move(args[2])));
          }
          std::vector<NodeP> args = parseArgs();
          // The function is looked up by its upper-cased name when the expression is compiled; the
          // result and the runtime id are kept in the Call node.
          const NativeFn* fn = rt_.functions().find(t.text);
          return check(std::make_unique<Call>(t.text, fn, std::move(args), rtId_));
        }
        // With an arrow, M-> and MEMVAR-> name a memory variable, FIELD-> and _FIELD-> name a
        // field with no alias, and any other word is the field's alias. The word left of the arrow
        // is already upper-cased, so "m->x" works too.
        if (isOp("->")) {
          advance();
          if (tok_.t != T::Ident) error(tok_.pos, "field name expected after '->'");
          std::string name = tok_.text;
          advance();
          if (t.text == "M" || t.text == "MEMVAR")
            return std::make_unique<NameRef>(name, std::string(), NameRef::Memvar);
          if (t.text == "FIELD" || t.text == "_FIELD")
            return std::make_unique<NameRef>(name, std::string(), NameRef::Field);
          return std::make_unique<NameRef>(name, t.text, NameRef::Field);
        }
        // NIL as a bare word is the literal, not a variable; followed by parentheses it would have
        // been parsed as a call above.
        if (t.text == "NIL") return std::make_unique<Literal>(Value());
        return nameNode(t.text);
      }
      default:
        break;
    }
    error(t.pos, t.t == T::End ? "unexpected end" : "operand expected");
  }

  Runtime& rt_;
  std::string_view src_;
  uint64_t rtId_;
  size_t pos_ = 0;
  Tok tok_;
  bool prevOperand_ = false;
  int depth_ = 0;
  std::vector<std::vector<std::string>> params_;
};

std::shared_ptr<const Compiled> compileExpr(Runtime& rt, std::string_view src) {
  Parser p(rt, src);
  NodeP root = p.parseAll();
  return std::make_shared<Compiled>(Bytes(src), std::move(root));
}

}  // namespace

// The text is compiled only when cache is empty. Later calls reuse the cached tree without looking
// at text again, so a changed text needs a fresh cache.
Value compileAndRunText(Runtime& rt, std::string_view text, BlockRef& cache) {
  if (!cache) cache = compileExpr(rt, text);
  return cache->eval(rt, {});
}

// Like compileAndRunText, but stores v into the expression instead of reading it; the parsed root
// must report itself assignable.
void assignToText(Runtime& rt, std::string_view text, const Value& v, BlockRef& cache) {
  if (!cache) cache = compileExpr(rt, text);
  const Node& target = static_cast<const Compiled&>(*cache).root();
  if (!target.assignable())
    rt.fail(gen::SYNTAX, "Cannot assign to this expression", Bytes(text), "BASE", 1449);
  DepthGuard guard(rt);
  static const std::shared_ptr<Env> noEnv;
  Ctx c{rt, noEnv, runtimeId(rt)};
  target.assign(c, v);
}

}  // namespace rt::expr

namespace rt {

BlockRef compile(Runtime& rt, std::string_view src852) {
  auto c = expr::compileExpr(rt, src852);
  // A text that is just a block literal compiles to that block itself, so
  // that its parameters take eval's arguments.
  if (dynamic_cast<const expr::BlockLit*>(&c->root())) return c->eval(rt, {}).asBlock();
  return c;
}

Value evalText(Runtime& rt, std::string_view src852) {
  return expr::compileExpr(rt, src852)->eval(rt, {});
}

// Reports a type letter without raising errors to the program: the runtime's error handler is
// swapped out for the call and restored on each way out. "UI" means the text calls a function
// unknown at compile time and is not evaluated. "UE" is a syntax error, and "U" any other runtime
// error. Other exceptions restore the handler and propagate.
Bytes typeOfText(Runtime& rt, std::string_view src852) {
  std::shared_ptr<const expr::Compiled> c;
  ErrorHandler saved = rt.exchangeErrorHandler(nullptr);
  Bytes result;
  try {
    c = expr::compileExpr(rt, src852);
    if (c->root().callsUnknown()) {
      result = "UI";
    } else {
      Value v = c->eval(rt, {});
      result = Bytes(1, v.typeLetter());
    }
  } catch (const RtError& e) {
    result = e.info().genCode == gen::SYNTAX ? "UE" : "U";
  } catch (...) {
    rt.exchangeErrorHandler(std::move(saved));
    throw;
  }
  rt.exchangeErrorHandler(std::move(saved));
  return result;
}

// EVAL passes every argument after the block to it as parameters; TYPE requires a string and
// answers through typeOfText.
void registerExprFunctions(Runtime& rt) {
  rt.functions().add("EVAL", [](Runtime& r, Args a) -> Value {
    if (a.empty() || !a[0].isBlock()) r.fail(gen::ARG, "Argument error", "EVAL", "BASE", 1004);
    BlockRef b = a[0].asBlock();  // keeps the block alive while it runs
    return b->eval(r, a.subspan(1));
  });
  rt.functions().add("TYPE", [](Runtime& r, Args a) -> Value {
    if (a.empty() || !a[0].isStr()) r.fail(gen::ARG, "Argument error", "TYPE", "BASE", 1121);
    return Value::str(typeOfText(r, a[0].asStr()));
  });
}

}  // namespace rt
