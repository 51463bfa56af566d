/*
 * Implements the whole-table operations on the DBF layer: creating a table with retry, appending
 * records from another table or from fixed-width text, and rebuilding a table under a new
 * structure. appendFrom and restructureTable pair source and destination fields by exact name
 * through mapFields, and both pass each value through convertFor to get the destination's type;
 * appendFromSdf feeds each text slice through the same conversion. appendFrom opens its source in
 * a free work area and restores the previous selection on every exit. restructureTable works on
 * raw Dbf objects instead: it fills a ".tmp" file and renames it over the original only after a
 * commit, reporting each stage to the optional hook.
 */
#include "runtime/table/tableops.h"

#include <cstring>

#include "platform/file.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/error.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {

// Only spaces are stripped, from both ends. For example "  12 " becomes "12", and empty or
// all-blank input gives an empty string.
Bytes trimmed(Bytes s) {
  size_t b = s.find_first_not_of(' ');
  if (b == Bytes::npos) return Bytes();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// A value of one field type converted for a field of another. `lossy` is
// set when something visible would be cut off (text) or dropped.
Value convertFor(const FieldDef& dst, const Value& v, bool& lossy) {
  // For numeric targets a string is trimmed and parsed by val, and a logical becomes 1 or 0. A
  // non-empty date becomes 0 with lossy set; any other type becomes 0 without lossy.
  lossy = false;
  switch (dst.type) {
    case 'N':
    case 'F':
      if (v.isNum()) return v;
      if (v.isStr()) return Value::num(val(trimmed(v.asStr())), dst.len, dst.dec);
      if (v.isLogical()) return Value::num(v.asLogical() ? 1 : 0, dst.len, dst.dec);
      lossy = v.isDate() && !v.asDate().empty();
      return Value::num(0, dst.len, dst.dec);
    case 'D':
      if (v.isDate()) return v;
      // A non-blank string that stod cannot turn into a date flags lossy. A nonzero number also
      // flags lossy, and any other non-date value gives an empty date.
      if (v.isStr()) {
        Bytes t = trimmed(v.asStr());
        Date d = rt::stod(t);
        lossy = d.empty() && !t.empty();
        return Value::date(d);
      }
      lossy = v.isNum() && v.asNum() != 0;
      return Value::date(Date{});
    case 'L':
      if (v.isLogical()) return v;
      if (v.isStr()) {
        Bytes t = trimmed(v.asStr());
        char c = t.empty() ? ' ' : t[0];
        return Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'I' || c == 'i');
      }
      if (v.isNum()) return Value::logical(v.asNum() != 0);
      return Value::logical(false);
    // Character and any other field type: numbers are formatted by str and trimmed, dates go
    // through dtos, and logicals become "T" or "F". The text is not cut to the width here; lossy
    // only reports a non-space past it. With len 3, "ab  " is not lossy but "abcd" is.
    default: {
      Bytes s;
      if (v.isStr()) {
        s = v.asStr();
      } else if (v.isNum()) {
        const Number& n = v.asNumber();
        s = trimmed(str(n.v, n.width, n.dec));
      } else if (v.isDate()) {
        s = dtos(v.asDate());
      } else if (v.isLogical()) {
        s = v.asLogical() ? "T" : "F";
      }
      if (s.size() > static_cast<size_t>(dst.len) &&
          s.find_first_not_of(' ', static_cast<size_t>(dst.len)) != Bytes::npos)
        lossy = true;
      return Value::str(std::move(s));
    }
  }
}

// Destination field index for each source field (-1: not carried).
std::vector<int> mapFields(const Structure& src, const Structure& dst) {
  // Matching is exact and case-sensitive, and the first destination field with the name wins.
  // Source fields without a match stay -1, and callers skip them.
  std::vector<int> m(src.size(), -1);
  for (size_t i = 0; i < src.size(); ++i)
    for (size_t j = 0; j < dst.size(); ++j)
      if (src[i].name == dst[j].name) {
        m[i] = static_cast<int>(j);
        break;
      }
  return m;
}

std::string stripSlashName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// The subcode is 1000 plus the generic code. The closing throw keeps the [[noreturn]] promise
// should raise return.
[[noreturn]] void raiseHard(Runtime& rt, int gen, std::string desc, const std::string& file,
                            const char* op) {
  ErrorInfo i;
  i.genCode = gen;
  i.subSystem = "DBF";
  i.subCode = 1000 + gen;
  i.description = std::move(desc);
  i.fileName = file;
  i.operation = op;
  rt.raise(std::move(i));
  throw RtError(ErrorInfo{});  // not reached
}

}  // namespace

bool createTable(Runtime& rt, const std::string& path, const Structure& s) {
  std::string p = tablePath(rt, path);
  // Retry is offered only when the failure carried an OS code, and the loop repeats the create for
  // as long as the handler answers Retry. Any other answer that returns gives false.
  for (;;) {
    DbfError e;
    if (Dbf::create(p, s, e)) return true;
    ErrorInfo i;
    i.genCode = e.genCode;
    i.osCode = e.osCode;
    i.subSystem = "DBF";
    i.subCode = 1004;
    i.description = e.description;
    i.fileName = p;
    i.operation = "DBCREATE";
    i.canDefault = true;
    i.canRetry = e.osCode != 0;
    if (rt.raise(std::move(i)).kind == ErrorAnswer::Retry) continue;
    return false;
  }
}

Structure structureOf(const WorkArea& a) {
  return a.dbf().fields();
}

uint32_t appendFrom(Runtime& rt, WorkArea& dst, const std::string& srcPath, BlockRef cond) {
  WorkAreas& areas = rt.areas();
  // The selection is saved before the source takes a free area, and that area becomes current so
  // cond evaluates over the source's fields.
  int back = areas.current();
  int n = areas.freeArea();
  areas.select(n);
  OpenOptions o;
  o.shared = true;
  o.readOnly = true;
  o.alias = "__APPFROM" + std::to_string(n);
  uint32_t added = 0;
  // Runs on every way out, including the early return 0 and exceptions from cond or put. It closes
  // the source area and swallows errors from that close, so the earlier selection is always
  // restored.
  struct Closer {
    WorkAreas& a;
    int n, back;
    ~Closer() {
      try {
        a.close(n);
      } catch (...) {
      }
      a.select(back);
    }
  } closer{areas, n, back};
  // An open failure that the handler defaulted returns 0 with nothing appended.
  if (!areas.use(srcPath, o)) return 0;
  WorkArea& src = *areas.area(n);
  std::vector<int> map = mapFields(src.dbf().fields(), dst.dbf().fields());
  // goTop and skip apply the source area's own SET DELETED and filter handling, so hidden records
  // are never visited.
  for (src.goTop(); !src.eof(); src.skip(1)) {
    if (cond) {
      Value ok = cond->eval(rt, {});
      // A result that is not logical counts as false, and the record is skipped.
      if (!ok.isLogical() || !ok.asLogical()) continue;
    }
    // The loop stops at the first append that fails without throwing; records appended before it
    // stay.
    if (!dst.appendBlank()) break;
    ++added;
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] < 0) continue;
      bool lossy = false;
      // The lossy flag is ignored here: the converted value is stored as is, and put raises its
      // own width or type error if encoding fails.
      Value v = convertFor(dst.field(map[i]), src.get(static_cast<int>(i)), lossy);
      dst.put(map[i], v);
    }
    // The source's deletion mark is carried over, so a deleted source record arrives deleted.
    if (src.deleted()) dst.deleteRecord();
  }
  // Writes the last appended record and its index keys, which are otherwise only written by the
  // next append's flush.
  dst.flush();
  return added;
}

uint32_t appendFromSdf(Runtime& rt, WorkArea& dst, const std::string& textPath) {
  platform::File f;
  int err = 0;
  std::string p = platform::resolvePath(rt.paths().inHome(textPath));
  if (!f.open(p, platform::File::Mode::Read, err)) {
    ErrorInfo i;
    i.genCode = gen::OPEN;
    i.osCode = err == 2 ? 2 : err;
    i.subSystem = "DBF";
    i.subCode = driverSubCode(gen::OPEN);
    i.description = "open error";
    i.fileName = p;
    i.operation = "APPEND FROM SDF";
    i.canDefault = true;
    rt.raise(std::move(i));
    return 0;
  }
  // The whole file is read into memory. A short read keeps what arrived, and a failed read
  // (negative count) leaves no text.
  int64_t size = f.size();
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  int64_t got = f.readAt(0, text.data(), text.size());
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  // The first byte 26 ends the data even when more bytes follow it.
  size_t eofMark = text.find('\x1A');
  if (eofMark != std::string::npos) text.resize(eofMark);
  uint32_t added = 0;
  size_t pos = 0;
  const Structure& fs = dst.dbf().fields();
  // Every line appends a record, a blank one included. A final newline adds no extra record,
  // because pos then equals the text size.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!dst.appendBlank()) break;
    ++added;
    size_t col = 0;
    for (size_t i = 0; i < fs.size(); ++i) {
      const FieldDef& fd = fs[i];
      Bytes slice;
      // Columns are consumed in field order by width. With widths 3 and 5, "abcdefgh" gives "abc"
      // and "defgh". Fields that start past the end of a short line are converted from an empty
      // string.
      if (col < line.size()) slice = Bytes(line.substr(col, static_cast<size_t>(fd.len)));
      col += static_cast<size_t>(fd.len);
      bool lossy = false;
      Value v = convertFor(fd, Value::str(slice), lossy);
      dst.put(static_cast<int>(i), v);
    }
  }
  dst.flush();
  return added;
}

bool restructureTable(Runtime& rt, const std::string& path, const Structure& s,
                      const std::function<void(RestructureStep)>& at) {
  // The table is opened neither shared nor read-only. On failure the handler is told and false is
  // returned whatever it answers.
  std::string real = tablePath(rt, path);
  Dbf src;
  DbfError e;
  if (!src.open(real, false, false, e)) {
    raiseDbf(rt, e, real, "RESTRUCTURE");
    return false;
  }
  if (e) {
    // A damaged source is not rebuilt: the copy would make the loss final.
    src.close();
    raiseHard(rt, e.genCode, e.description, real, "RESTRUCTURE");
  }
  std::string tmp = real + ".tmp";
  // Any file already at the temporary name is removed, so the create starts from nothing.
  platform::removeFile(tmp);
  DbfError ce;
  if (!Dbf::create(tmp, s, ce)) raiseHard(rt, ce.genCode, ce.description, tmp, "RESTRUCTURE");
  if (at) at(RestructureStep::TempCreated);
  Dbf dst;
  if (!dst.open(tmp, false, false, ce)) {
    platform::removeFile(tmp);
    raiseHard(rt, ce.genCode ? ce.genCode : gen::OPEN, ce.description, tmp, "RESTRUCTURE");
  }
  const Structure& sf = src.fields();
  const Structure& df = dst.fields();
  std::vector<int> map = mapFields(sf, df);
  std::vector<char> in(src.recordLength()), out(dst.recordLength());
  std::vector<char> blank(dst.recordLength(), ' ');
  // Records are read by number from 1 to count. Those whose first byte is '*' are not copied, so
  // the record numbers close up in the new table.
  for (uint32_t r = 1; r <= src.count(); ++r) {
    if (!src.read(r, in.data())) {
      dst.close();
      platform::removeFile(tmp);
      raiseHard(rt, gen::READ, "read error at record " + std::to_string(r), real, "RESTRUCTURE");
    }
    if (in[0] == '*') continue;
    // Each output record starts as all blanks, so destination fields with no source match stay
    // blank.
    out = blank;
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] < 0) continue;
      const FieldDef& d = df[static_cast<size_t>(map[i])];
      bool lossy = false;
      Value v = convertFor(d, decodeField(sf[i], in.data()), lossy);
      // A lossy conversion counts as DATAWIDTH without being encoded. Either that or an encode
      // failure abandons the whole rebuild: the temporary file is removed, and the original table
      // is never touched.
      int code = lossy ? gen::DATAWIDTH : encodeField(d, out.data(), v);
      if (code) {
        dst.close();
        platform::removeFile(tmp);
        raiseHard(rt, code,
                  "field " + d.name + " of record " + std::to_string(r) +
                      " does not fit the new structure",
                  real, "RESTRUCTURE");
      }
    }
    DbfError ae;
    if (!dst.append(out.data(), ae)) {
      dst.close();
      platform::removeFile(tmp);
      raiseHard(rt, gen::WRITE, "write error", tmp, "RESTRUCTURE");
    }
  }
  if (at) at(RestructureStep::TempFilled);
  // The commit must succeed before the rename. This is what lets the hook report TempSynced and
  // keeps a half-written file from ever taking the real name.
  if (!dst.commit()) {
    dst.close();
    platform::removeFile(tmp);
    raiseHard(rt, gen::WRITE, "write error", tmp, "RESTRUCTURE");
  }
  dst.close();
  if (at) at(RestructureStep::TempSynced);
  // Renamed but not synced is done: the new table is the one in place.
  if (platform::replaceFileEx(tmp, real) == platform::Replace::Failed) {
    platform::removeFile(tmp);
    raiseHard(rt, gen::WRITE, "cannot replace " + stripSlashName(real), real, "RESTRUCTURE");
  }
  if (at) at(RestructureStep::Replaced);
  // The source stays open until after the replace and is closed only on success.
  src.close();
  return true;
}

}  // namespace rt
