// The K71 and K91 documents of one company: the main sheet, one sheet per
// person, the file and its line in the file list.
#include <algorithm>

#include "anyk/anyk.h"
#include "anyk/internal.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "toolkit/kerdez.h"

namespace anyk {

using namespace rt::literals;
using detail::field;
using detail::fieldStr;
using detail::trim;
using detail::win;

namespace {

// The codes of the main sheet and the company fields they carry; "" stands
// for the escaped company name.
struct MainField {
  const char* code;
  const char* field;
};
// Written in this order by XMLFOLAP, each code prefixed with 0A0001 to form the field id, so C005A
// becomes 0A0001C005A carrying the trimmed, escaped IRSZAM.
constexpr MainField kMainSheet[] = {
    {"C001A", "ADOSZAM"},  {"C004A", ""},        {"C005A", "IRSZAM"},  {"C006A", "HELYSEG"},
    {"C007A", "UTCA"},     {"C008A", "KOZTER"},  {"C009A", "HAZSZAM"}, {"C010A", "EPULET"},
    {"C011A", "LEPCSO"},   {"C012A", "EMELET"},  {"C013A", "AJTO"},    {"C014A", "IRSZAM2"},
    {"C015A", "HELYSEG2"}, {"C016A", "UTCA2"},   {"C017A", "KOZTER2"}, {"C018A", "HAZSZAM2"},
    {"C019A", "EPULET2"},  {"C020A", "LEPCSO2"}, {"C021A", "EMELET2"}, {"C022A", "AJTO2"},
    {"C023A", "UGYINT"},   {"C024A", "TELEFON"},
};

// XMLFOLAP writes this placeholder as the value of field 0A0001D003A, and XMLFAJLBA replaces its
// first occurrence with the number of person sheets once that count is known.
constexpr std::string_view kCountMark = "___DB___";

// Builds one field element with the id and value inserted as given, so callers must pass text that
// is already escaped.
std::string mezo(std::string_view id1250, std::string_view value1250) {
  std::string s;
  s.reserve(id1250.size() + value1250.size() + 26);
  s += "<mezo eazon=\"";
  s += id1250;
  s += "\">";
  s += value1250;
  s += "</mezo>";
  return s;
}

// Neither the tag nor the value is escaped here; each caller passes a fixed tag and a value that
// has already been through XMLSZUR.
std::string element(std::string_view tag, std::string_view value1250) {
  return "<" + std::string(tag) + ">" + std::string(value1250) + "</" + std::string(tag) + ">";
}

// A trimmed character value as written into a document.
std::string text(std::string_view s852) {
  return win(XMLSZUR(trim(s852)));
}

// The company name as the K-form documents write it.
std::string companyName(rt::WorkArea* vallal) {
  return text(fieldStr(vallal, "VNEV"));
}

// Writes the adozo block shared by the main sheet and every person sheet: the company name and the
// trimmed ADOSZAM of the VALLAL area's current record.
void adozo(Lines& lines, rt::WorkArea* vallal) {
  lines.push_back("<adozo>");
  lines.push_back(element("nev", companyName(vallal)));
  lines.push_back(element("adoszam", text(fieldStr(vallal, "ADOSZAM"))));
  lines.push_back("</adozo>");
}

}  // namespace

// Drops every byte below 32, tabs and line breaks included, and replaces the five XML special
// characters with entities; all other bytes, including those above 127, are copied unchanged.
// Example: a<b&c becomes a&lt;b&amp;c.
rt::Bytes XMLSZUR(std::string_view s) {
  rt::Bytes out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 32) continue;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// Starts the output with the XML declaration, the opening nyomtatvanyok root and the complete main
// sheet. The root is left open for XMLFAJLBA to close, so this must run before XMLMLAP and
// XMLFAJLBA on the same lines.
void XMLFOLAP(rt::Runtime& rt, const rt::Bytes& form, Lines& lines) {
  RT_ROUTINE(rt, "XMLFOLAP");
  rt::WorkArea* vallal = detail::areaOf(rt, "VALLAL");
  lines.push_back("<?xml version=\"1.0\" encoding=\"windows-1250\"?>");
  lines.push_back("<nyomtatvanyok xmlns=\"" + std::string(kNamespace) + "\">");
  lines.push_back("<nyomtatvany>");
  lines.push_back("<nyomtatvanyinformacio>");
  // The form id gets the suffix A for the main sheet, while XMLMLAP uses M for person sheets.
  lines.push_back(element("nyomtatvanyazonosito", win(XMLSZUR(form)) + "A"));
  lines.push_back("<nyomtatvanyverzio>1.0</nyomtatvanyverzio>");
  adozo(lines, vallal);
  lines.push_back("</nyomtatvanyinformacio>");
  lines.push_back("<mezok>");
  for (const MainField& f : kMainSheet) {
    std::string value = *f.field ? text(fieldStr(vallal, f.field)) : companyName(vallal);
    lines.push_back(mezo(std::string("0A0001") + f.code, value));
  }
  // Writes H only when the EPH memory variable is exactly H; any other value, lower case included,
  // leaves the field empty.
  lines.push_back(mezo("0A0001D001A", detail::memText(rt, "EPH") == "H" ? "H" : ""));
  lines.push_back(mezo("0A0001D003A", kCountMark));
  lines.push_back("</mezok>");
  lines.push_back("</nyomtatvany>");
}

// Appends one person sheet for the ORBEK area's current record, with the company block taken from
// VALLAL and one field line per entry of fields, in their given order.
void XMLMLAP(rt::Runtime& rt, const rt::Bytes& form, Lines& lines,
             const std::vector<SheetField>& fields) {
  RT_ROUTINE(rt, "XMLMLAP");
  rt::WorkArea* vallal = detail::areaOf(rt, "VALLAL");
  rt::WorkArea* orbek = detail::areaOf(rt, "ORBEK");
  lines.push_back("<nyomtatvany>");
  lines.push_back("<nyomtatvanyinformacio>");
  lines.push_back(element("nyomtatvanyazonosito", win(XMLSZUR(form)) + "M"));
  adozo(lines, vallal);
  lines.push_back("<munkavallalo>");
  lines.push_back(element("nev", text(fieldStr(orbek, "NEV"))));
  lines.push_back(element("adoazonosito", text(fieldStr(orbek, "SZEMSZAM"))));
  lines.push_back("</munkavallalo>");
  lines.push_back("</nyomtatvanyinformacio>");
  lines.push_back("<mezok>");
  for (const auto& [code, value] : fields) {
    std::string t;
    // Character values are trimmed and escaped, and numbers are written as whole numbers; any
    // other type gives an empty field.
    if (value.isStr())
      t = text(value.asStr());
    else if (value.isNum())
      t = detail::wholeNumber(value.asNum());
    rt::Bytes c = trim(code);
    // A trimmed code longer than seven bytes that starts with 0 is taken as a full id, and shorter
    // codes get the main sheet prefix. Example: C003A becomes 0A0001C003A, while 0B0001B002A stays
    // as it is.
    std::string id = c.size() > 7 && c[0] == '0' ? win(XMLSZUR(c)) : "0A0001" + win(XMLSZUR(c));
    lines.push_back(mezo(id, t));
  }
  lines.push_back("</mezok>");
  lines.push_back("</nyomtatvany>");
}

// Lists the person sheet fields of the current ORBEK record for XMLMLAP. Every form gets the
// company and person head fields; hkit 71 adds its own block, and any other value gets the E-block
// amounts instead.
std::vector<SheetField> kFormFields(rt::Runtime& rt, std::string_view hkit) {
  rt::WorkArea* vallal = detail::areaOf(rt, "VALLAL");
  rt::WorkArea* o = detail::areaOf(rt, "ORBEK");
  auto s = [](const rt::Bytes& b) { return rt::Value::str(b); };
  rt::Value adoszam = s(fieldStr(vallal, "ADOSZAM"));
  rt::Value name = s(fieldStr(vallal, "VNEV"));
  std::vector<SheetField> f = {
      {"C001A", adoszam},
      {"C002A", name},
      {"C003A", field(o, "SZEMSZAM")},
      {"C004A", field(o, "GROF")},
      {"C005A", field(o, "VEZNEV")},
      {"C006A", field(o, "UTONEV")},
      {"D001A", s(fieldStr(o, "ASZJELL") == "H" ? "H" : "")},
  };
  // Only the exact string 71 selects this block, and the E-block below is then not added.
  if (hkit == "71") {
    f.insert(f.end(), {
                          {"0B0001B002A", adoszam},
                          {"0B0001B003A", field(o, "SZEMSZAM")},
                          {"0B0001B004A", field(o, "GROF")},
                          {"0B0001B005A", field(o, "VEZNEV")},
                          {"0B0001B006A", field(o, "UTONEV")},
                          {"0B0001C0001AA", field(o, "OK71_1")},
                          {"0B0001C0002AA", field(o, "OK71_2")},
                          {"0B0001D0003AA", field(o, "FAJTA71")},
                          {"0B0001D0003BA", field(o, "ISIN71")},
                          {"0B0001D0003CA", field(o, "NEVERT71")},
                      });
    return f;
  }
  static const char* const kCodes[3][4] = {{"E0001BA", "E0004BA", "E0007BA", "E0010BA"},
                                           {"E0002BA", "E0005BA", "E0008BA", "E0011BA"},
                                           {"E0003BA", "E0006BA", "E0009BA", "E0012BA"}};
  // EKHOHAT picks one row of kCodes: 2 writes EKHO1N to EKHO4N into E0002BA, E0005BA, E0008BA and
  // E0011BA. A blank, longer or out-of-range value adds no E fields.
  rt::Bytes hat = fieldStr(o, "EKHOHAT");
  if (hat.size() == 1 && hat[0] >= '1' && hat[0] <= '3') {
    static const char* const kAmounts[] = {"EKHO1N", "EKHO2N", "EKHO3N", "EKHO4N"};
    for (int i = 0; i < 4; ++i) f.push_back({kCodes[hat[0] - '1'][i], field(o, kAmounts[i])});
  }
  return f;
}

// Closes the root, fills in the count and writes all lines as one CRLF-separated file under a
// unique name in the FL_A_B directory, then records it in the file list. A count of zero or less
// writes nothing and still returns true.
bool XMLFAJLBA(rt::Runtime& rt, const rt::Bytes& form, Lines& lines, int count) {
  RT_ROUTINE(rt, "XMLFAJLBA");
  if (count <= 0) return true;
  AnykState& st = anykState(rt);
  rt::WorkArea* vallal = detail::areaOf(rt, "VALLAL");
  rt::Bytes dir = trim(detail::memText(rt, "FL_A_B"));
  rt::Bytes name = uniqueName(rt, dir, form + "_" + fileNamePart(fieldStr(vallal, "VNEV")),
                              trim(fieldStr(vallal, "VKOD")), ".xml");
  RT_LINE();
  // Joins with a backslash unless the directory already ends in one, and an empty directory leaves
  // the bare name. Example: C:\OUT and k71.xml give C:\OUT\k71.xml.
  rt::Bytes full = dir.empty() ? name : (dir.back() == '\\' ? dir : dir + "\\") + name;

  lines.push_back("</nyomtatvanyok>");
  for (std::string& l : lines) {
    size_t at = l.find(kCountMark);
    if (at != std::string::npos) {
      // Only the first placeholder is replaced, which is the one XMLFOLAP wrote.
      l.replace(at, kCountMark.size(), detail::wholeNumber(count));
      break;
    }
  }
  size_t total = 0;
  // Counts two extra bytes per line for the CRLF appended below, so out is allocated once.
  for (const std::string& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  platform::File f;
  int err = 0;
  // writeAt is only tried after create succeeds, and a failure of either counts as failure.
  bool ok = f.create(rt::hostPath(rt, full), err) && f.writeAt(0, out.data(), out.size());
  f.close();
  if (!ok) {
    // The run goes back to the menu; the documents written so far stay.
    toolkit::KERDEZ(
        rt, {"A fájl nem hozható létre"_852, "Könyvtár: "_852 + dir, "Fájlnév : "_852 + name},
        {"Kilépés"_852});
    // Marks the run aborted in the shared state and skips addToFileList, so a failed file is never
    // listed.
    st.aborted = true;
    return false;
  }
  addToFileList(rt, name, count);
  return true;
}

}  // namespace anyk
