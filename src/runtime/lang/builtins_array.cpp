// Array built-ins. Positions are 1-based; out-of-range positions leave the
// array as it is, as the runtime does.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/lang/builtins_util.h"
#include "runtime/lang/expr.h"

namespace rt::bi {

namespace {

constexpr long kMax = static_cast<long>(kMaxArray);

Value fnAadd(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "AADD");
  // AADD returns the appended value, not the array.
  if (arr->size() >= kMaxArray) argError(rt, "AADD");
  arr->push_back(arg(a, 1));
  return arg(a, 1);
}

Value fnAsize(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "ASIZE");
  if (!arg(a, 1).isNum()) argError(rt, "ASIZE");
  // This check comes before intArg clamps, so a size above the limit is an error rather than being
  // cut to kMax. A negative size clamps to 0, and growing pads with NIL.
  if (arg(a, 1).asNum() > static_cast<double>(kMax)) argError(rt, "ASIZE");
  arr->resize(static_cast<size_t>(intArg(rt, a, 1, "ASIZE", 0, 0, kMax)));
  return arg(a, 0);
}

// The range [start, start + count) of a 1-based start and count, clipped.
void range(Runtime& rt, Args a, size_t i, const char* fn, size_t size, size_t& from, size_t& to) {
  // The start defaults to 1, and anything below 1 counts as 1. The count defaults to the whole
  // array. For example, with size 5, start 4 and count 10, from is 3 and to is 5 (the 4th and 5th
  // elements); start 9 gives the empty range 5..5.
  long start = intArg(rt, a, i, fn, 1, 0, kMax + 1);
  if (start < 1) start = 1;
  from = std::min(static_cast<size_t>(start - 1), size);
  long count = intArg(rt, a, i + 1, fn, kMax, 0, kMax);
  to = std::min(size, from + static_cast<size_t>(count));
}

Value fnAscan(Runtime& rt, Args a) {
  ArrayRef arr = arrArg(rt, a, 0, "ASCAN");
  const Value& what = arg(a, 1);
  size_t from, to;
  range(rt, a, 2, "ASCAN", arr->size(), from, to);
  // The size is checked again on every step because the block may shrink the array while the scan
  // runs. arr is a copy of the reference, and elem is a copy of the element, so both stay valid.
  for (size_t i = from; i < to && i < arr->size(); ++i) {
    Value elem = (*arr)[i];
    bool hit;
    if (what.isBlock()) {
      Value r = what.asBlock()->eval(rt, std::span<const Value>(&elem, 1));
      // Only a logical .T. counts as a hit; any other answer is a miss.
      hit = r.isLogical() && r.asLogical();
    } else {
      // ASCAN never fails on a mixed array: other types simply differ.
      hit = elem.type() == what.type() &&
            (elem.isArray() || elem.isBlock() ? elem.sameAs(what) : valuesEqual(rt, elem, what));
    }
    // The position is 1-based; 0 means no hit.
    if (hit) return Value::integer(static_cast<int64_t>(i) + 1);
  }
  return Value::integer(0);
}

// The default order of ASORT: by type first, then by value.
bool defaultLess(Runtime& rt, const Value& x, const Value& y) {
  // Types order as the enum does: NIL, text, number, date, logical, array, block. NILs, arrays and
  // blocks of one type all compare equal, so the stable sort keeps their order.
  if (x.type() != y.type()) return x.type() < y.type();
  if (x.isArray() || x.isBlock() || x.isNil()) return false;
  // Text is ordered by cp::compare, not by the expression language's comparison.
  if (x.isStr()) return cp::compare(x.asStr(), y.asStr()) < 0;
  return compareValues(rt, x, y) < 0;
}

// A merge sort: a comparison block need not be a consistent order, and no
// answer of it can take the sort out of its range.
template <class Less>
void mergeSort(std::vector<Value>& v, Less less) {
  std::vector<Value> tmp(v.size());
  // This is a bottom-up sort. The run width doubles on each pass (1, 2, 4 for five elements), and
  // each pass merges neighbouring runs into tmp, writing every index, before swapping. Taking the
  // left run on ties keeps equal elements in order.
  for (size_t w = 1; w < v.size(); w *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * w) {
      size_t mid = std::min(lo + w, v.size()), hi = std::min(lo + 2 * w, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    v.swap(tmp);
  }
}

Value fnAsort(Runtime& rt, Args a) {
  ArrayRef arr = arrArg(rt, a, 0, "ASORT");
  size_t from, to;
  range(rt, a, 1, "ASORT", arr->size(), from, to);
  const Value& block = arg(a, 3);
  if (!block.isNil() && !block.isBlock()) argError(rt, "ASORT");
  // Sort a copy: the block may change the array while it runs.
  std::vector<Value> part(arr->begin() + static_cast<long>(from),
                          arr->begin() + static_cast<long>(to));
  if (block.isBlock()) {
    const BlockRef& b = block.asBlock();
    mergeSort(part, [&](const Value& x, const Value& y) {
      Value args[2] = {x, y};
      Value r = b->eval(rt, std::span<const Value>(args, 2));
      return r.isLogical() && r.asLogical();
    });
  } else {
    mergeSort(part, [&](const Value& x, const Value& y) { return defaultLess(rt, x, y); });
  }
  // Writes back only within the current size, since the block may have shrunk the array.
  for (size_t i = 0; i < part.size() && from + i < arr->size(); ++i)
    (*arr)[from + i] = std::move(part[i]);
  return arg(a, 0);
}

Value fnAins(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "AINS");
  long pos = intArg(rt, a, 1, "AINS", 0, 0, kMax + 1);
  if (pos >= 1 && static_cast<size_t>(pos) <= arr->size()) {
    // The elements shift right and the last one is dropped, so the size stays the same. Positions
    // outside 1..size change nothing.
    arr->insert(arr->begin() + (pos - 1), Value());
    arr->pop_back();
  }
  return arg(a, 0);
}

Value fnAdel(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "ADEL");
  long pos = intArg(rt, a, 1, "ADEL", 0, 0, kMax + 1);
  if (pos >= 1 && static_cast<size_t>(pos) <= arr->size()) {
    // The elements shift left and a NIL fills the end, so the size stays the same.
    arr->erase(arr->begin() + (pos - 1));
    arr->push_back(Value());
  }
  return arg(a, 0);
}

Value fnAfill(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "AFILL");
  size_t from, to;
  range(rt, a, 2, "AFILL", arr->size(), from, to);
  // Each slot gets a copy of the same value; an array value therefore leaves every slot sharing
  // one array.
  for (size_t i = from; i < to; ++i) (*arr)[i] = arg(a, 1);
  return arg(a, 0);
}

Value fnAcopy(Runtime& rt, Args a) {
  ArrayRef src = arrArg(rt, a, 0, "ACOPY");
  const ArrayRef& dst = arrArg(rt, a, 1, "ACOPY");
  size_t from, to;
  range(rt, a, 2, "ACOPY", src->size(), from, to);
  // The target defaults to 1. Copying stops at the end of dst, which never grows, and the range is
  // taken first, so copying within one array reads the old elements.
  long target = intArg(rt, a, 4, "ACOPY", 1, 1, kMax + 1);
  size_t t = static_cast<size_t>(target - 1);
  std::vector<Value> part(src->begin() + static_cast<long>(from),
                          src->begin() + static_cast<long>(to));
  for (size_t i = 0; i < part.size() && t < dst->size(); ++i, ++t) (*dst)[t] = part[i];
  return arg(a, 1);
}

Value makeArray(Runtime& rt, Args a, size_t dim, size_t& budget) {
  long n = intArg(rt, a, dim, "ARRAY", 0, 0, kMax + 1);
  // The budget caps the total number of elements over all levels at kMaxArray: ARRAY(100, 100)
  // uses 100 + 100 × 100 = 10100. Each level pays for its count before building its children.
  if (static_cast<size_t>(n) > budget) argError(rt, "ARRAY");
  budget -= static_cast<size_t>(n);
  Array arr(static_cast<size_t>(n));
  // Elements of the last dimension stay NIL.
  if (dim + 1 < a.size())
    for (auto& e : arr) e = makeArray(rt, a, dim + 1, budget);
  return Value::array(std::move(arr));
}

Value fnArray(Runtime& rt, Args a) {
  if (a.empty()) argError(rt, "ARRAY");
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].isNum()) argError(rt, "ARRAY");
  size_t budget = kMaxArray;
  return makeArray(rt, a, 0, budget);
}

// Deep copy of nested arrays; an array met twice (or containing itself) is
// copied once, so cycles end.
Value cloneArray(const ArrayRef& src, std::unordered_map<const Array*, ArrayRef>& done) {
  auto it = done.find(src.get());
  if (it != done.end()) return Value::array(it->second);
  auto copy = std::make_shared<Array>();
  // The copy is recorded before recursing, so a reference back to src resolves to the copy. Blocks
  // and other non-array elements are copied as values.
  done[src.get()] = copy;
  copy->reserve(src->size());
  for (const Value& e : *src) copy->push_back(e.isArray() ? cloneArray(e.asArray(), done) : e);
  return Value::array(copy);
}

Value fnAclone(Runtime& rt, Args a) {
  if (!arg(a, 0).isArray()) {
    // ACLONE of NIL is NIL; any other non-array is the argument error.
    if (arg(a, 0).isNil()) return Value();
    argError(rt, "ACLONE");
  }
  std::unordered_map<const Array*, ArrayRef> done;
  return cloneArray(arg(a, 0).asArray(), done);
}

Value fnAtail(Runtime& rt, Args a) {
  const ArrayRef& arr = arrArg(rt, a, 0, "ATAIL");
  // An empty array gives NIL.
  return arr->empty() ? Value() : arr->back();
}

}  // namespace

// Each name is bound to its function; a later add of the same name replaces it.
void registerArrays(Functions& f) {
  f.add("AADD", fnAadd);
  f.add("ASIZE", fnAsize);
  f.add("ASCAN", fnAscan);
  f.add("ASORT", fnAsort);
  f.add("AINS", fnAins);
  f.add("ADEL", fnAdel);
  f.add("AFILL", fnAfill);
  f.add("ACOPY", fnAcopy);
  f.add("ARRAY", fnArray);
  f.add("ACLONE", fnAclone);
  f.add("ATAIL", fnAtail);
}

}  // namespace rt::bi
