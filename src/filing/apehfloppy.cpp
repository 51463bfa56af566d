// Main-menu item 6: the directory and kind dialog, the K71 and K91
// documents of the selected companies and the list of the files made.
#include <memory>

#include "anyk/anyk.h"
#include "entry/entry.h"
#include "filing/filing.h"
#include "filing/internal.h"
#include "platform/file.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "runtime/ui/menu.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace filing {

using namespace rt::literals;
using detail::memText;
using detail::trim;

namespace {

void replaceAll(rt::Bytes& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again. Four
  // backslashes replaced pairwise become two, not one.
  for (size_t at = s.find(from); at != rt::Bytes::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The first `n` bytes of a file (852 name), or nothing when it cannot be read.
std::optional<rt::Bytes> readHead(const rt::Runtime& rt, const rt::Bytes& file852, size_t n) {
  rt::Bytes buf;
  // n caps the bytes read. An unreadable file gives no value rather than empty text.
  if (!platform::readWholeFile(rt::hostPath(rt, file852), buf, n)) return std::nullopt;
  return buf;
}

rt::Bytes joinDir(const rt::Bytes& dir, const rt::Bytes& name) {
  // An empty directory leaves the bare name, which refers to the current directory.
  if (dir.empty()) return name;
  return dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

// The company's tax number check; without it in the build every company
// passes.
bool companyTaxNumberOk(rt::Runtime& rt, rt::WorkArea& vallal) {
  auto get = [&](const char* f) {
    int p = vallal.fieldPos(f);
    rt::Value v = p ? vallal.get(p - 1) : rt::Value();
    return v.isStr() ? v.asStr() : rt::Bytes();
  };
  auto r = detail::callByName(
      rt, "JOCEG",
      {rt::Value::str(get("ADOSZAM")), rt::Value::str(get("VKOD") + " " + trim(get("VNEV")))});
  // A company fails only when JOCEG runs and returns logical false. A routine that is not
  // available, or a non-logical result, lets the company pass.
  return !r || !r->isLogical() || r->asLogical();
}

// The help box of the directory field.
void directoryHelp(rt::Runtime& rt) {
  rt::Screen& s = rt.screen();
  std::string old = s.setColor("g/n,n/g");
  const rt::Bytes lines[] = {"Ha a mezőt kitörli és Enter-t üt, a program"_852,
                             "megpróbálja meghatározni a könyvtár helyét"_852};
  // Drawn in rows 12 to 15 and columns 12 to 59, the block MASZ saves before and restores after.
  toolkit::DOBOZ(rt, 12, 12, 15, 12 + 47, "g/n");
  s.say(12, 14, " ÁNYK import könyvtár "_852);
  s.say(13, 14, lines[0]);
  s.say(14, 14, lines[1]);
  s.setColor(old);
}

}  // namespace

// The base directory is USERPROFILE on NT, else HOME, else a fixed path. The value comes from the
// PROP.USR.ROOT entry in the first 1000 bytes of <base>/.abevjava/<user>.enyk. With no such entry
// the result is 80 blanks.
rt::Bytes ABEVIMP_DIR(rt::Runtime& rt) {
  RT_ROUTINE(rt, "ABEVIMP_DIR");
  rt::Bytes base, user = detail::env852("USERNAME");
  if (rt::cp::upper(detail::env852("OS")).find("NT") != rt::Bytes::npos)
    base = detail::env852("USERPROFILE");
  else if (!detail::env852("HOME").empty())
    base = detail::env852("HOME");  // a Unix host keeps ".abevjava" in the home directory
  else
    base = "C:\\Dokumentumok\\abevjava\\import";
  if (user.empty()) user = detail::env852("USER");
  rt::Bytes value;
  if (auto head = readHead(rt, joinDir(joinDir(base, ".abevjava"), user + ".enyk"), 1000)) {
    size_t from = 0;
    while (from < head->size() && value.empty()) {
      size_t end = head->find_first_of("\r\n", from);
      rt::Bytes line = head->substr(from, end == rt::Bytes::npos ? rt::Bytes::npos : end - from);
      from = end == rt::Bytes::npos ? head->size() : end + 1;
      // Lines are read in 80-byte chunks, so the key is found only at the start of a chunk.
      for (size_t i = 0; i < line.size() && value.empty(); i += 80) {
        rt::Bytes part = line.substr(i, 80);
        if (!rt::cp::upper(part).starts_with("PROP.USR.ROOT")) continue;
        size_t eq = part.find('=');
        if (eq == rt::Bytes::npos) continue;
        value = detail::rtrim(part.substr(eq + 1));
        // The \: sequence stands for a colon in the file.
        replaceAll(value, "\\:", ":");
        // "/a/b" becomes "/a/b/import".
        if (!value.empty() && value[0] == '/') {
          // A Unix installation names its directory as a host path.
          value += "/import";
        } else {
          // "C\:/x//y" becomes "C:\x\y\import" after unescaping, slash conversion and collapsing
          // doubled backslashes.
          for (char& c : value)
            if (c == '/') c = '\\';
          replaceAll(value, "\\\\", "\\");
          value += "\\import";
        }
      }
    }
  }
  return detail::padr(value, 80);
}

rt::Bytes EPH(rt::Runtime& rt) {
  RT_ROUTINE(rt, "EPH");
  rt::Screen& s = rt.screen();
  std::string old = s.setColor("n/w,n/w");
  toolkit::WOPENC(rt, 8, 25, 16, 55, rt::frame::kSingle, "Adatszolgáltatás jellege"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  // The first field starts with X and the second blank. The ! picture upper-cases input, and only
  // a blank or X passes.
  rt::Bytes first = "X", second = " ";
  auto blankOrX = [](rt::Runtime& r, rt::Get& g) {
    rt::Value v = g.value(r);
    return v.isStr() && (v.asStr() == " " || v.asStr() == "X" || v.asStr().empty());
  };
  rt::GetList fields;
  const rt::Bytes labels[] = {"Eredeti    :"_852, "Helyesbítés:"_852};
  rt::Bytes* vars[] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    s.say(top + 1 + 2 * i, left + 7, labels[i]);
    rt::GetDef g = rt::bytesGet(top + 1 + 2 * i, left + 7 + static_cast<int>(labels[i].size()) + 1,
                                i == 0 ? "EREDETI" : "HELYESB", *vars[i], "!");
    g.valid = blankOrX;
    fields.push_back(std::make_shared<rt::Get>(rt, g));
  }
  for (auto& g : fields) g->display(rt);
  RT_LINE();
  rt.gets().readModal(fields);
  toolkit::WCLOSEC(rt);
  s.setColor(old);
  rt::Bytes out;
  // The result is "E", "H", "EH" or empty, following the fields left with an X.
  if (trim(first) != "") out += "E";
  if (trim(second) != "") out += "H";
  return out;
}

int MASZ(rt::Runtime& rt) {
  RT_ROUTINE(rt, "MASZ");
  rt::Memvars& m = rt.memvars();
  // ALKMENT is USERPROFILE, or PRGDIR when USERPROFILE is not set.
  rt::Bytes alkment = detail::env852("USERPROFILE");
  if (alkment.empty()) alkment = memText(rt, "PRGDIR");
  rt::Bytes u = ABEVIMP_DIR(rt);
  if (auto remembered = readHead(rt, joinDir(alkment, "abevjava.alk"), 200))
    u = detail::padr(*remembered, 80);
  m.assign("ALKMENT", rt::Value::str(alkment));

  rt::Screen& s = rt.screen();
  std::string old = s.setColor("g/n,n/g");
  toolkit::WOPENC(rt, 6, 5, 17, 74, rt::frame::kDouble, "ÁNYK import fájlok létrehozása"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  s.say(top + 1, left + 4, "Az xml vagy imp fájlok helye:"_852);
  rt::GetDef g = rt::bytesGet(top + 2, left + 4, "U", u, "@S60");
  // An emptied field is filled with the detected directory and stays, so a
  // second Enter accepts it.
  g.valid = [](rt::Runtime& r, rt::Get& get) {
    rt::Value v = get.value(r);
    if (v.isStr() && !trim(v.asStr()).empty()) return true;
    get.varPut(r, rt::Value::str(ABEVIMP_DIR(r)));
    get.updateBuffer(r);
    // The read refuses to leave the emptied field this time, so the filled-in value is shown
    // first.
    return false;
  };
  rt::GetList fields{std::make_shared<rt::Get>(rt, g)};
  fields.front()->display(rt);
  // The help box covers this block, which is saved first and restored once the read ends.
  rt::Bytes covered = s.save(12, 12, 15, 59);
  directoryHelp(rt);
  RT_LINE();
  rt.gets().readModal(fields);
  s.restore(12, 12, 15, 59, covered);
  // U is stored even after Esc, but FL_A_B only when the user did not press Esc.
  m.assign("U", rt::Value::str(u));
  int choice = 0;
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    m.assign("FL_A_B", rt::Value::str(trim(u)));
    rt::Bytes ev = memText(rt, "EV");
    rt::atPrompt(rt, top + 4, left + 11,
                 detail::padc("Január 31-ig ("_852 + ev + "K71," + ev + "K91 xml)", 48));
    rt::atPrompt(rt, top + 5, left + 11, detail::padc(ev + "SZJA import fájl"_852, 48));
    rt::atPrompt(rt, top + 6, left + 11,
                 detail::padc("Bevallás tervezet kérelem (BEVTERVK) import fájl"_852, 48));
    // Returns 0 after Esc on the directory field, otherwise the menu result.
    choice = rt::menuTo(rt, 1);
  }
  toolkit::WCLOSEC(rt);
  s.setColor(old);
  return choice;
}

void APEHFLOPPY(rt::Runtime& rt) {
  RT_ROUTINE(rt, "APEHFLOPPY");
  rt::Memvars& m = rt.memvars();
  rt::Screen& s = rt.screen();
  std::string oldColor = s.color();
  // Declared here so that the routines called below, and ABEVIMP, share them.
  m.declarePrivate("FL_A_B", rt::Value::str(""));
  m.declarePrivate("U", rt::Value::str(""));
  m.declarePrivate("ALKMENT", rt::Value::str(""));
  m.declarePrivate("EPH", rt::Value::str(""));
  m.declarePrivate("VNEVXML", rt::Value::str(""));
  int choice = MASZ(rt);
  RT_LINE();
  // Choice 2 builds EV + "53" import files, choice 3 BEVTERVK files, and choice 1 the K71 and K91
  // documents.
  if (choice == 2 || choice == 3) {
    ABEVIMP(rt, choice == 2 ? memText(rt, "EV") + "53" : rt::Bytes("BEVTERVK"), memText(rt, "U"));
  } else if (choice == 1) {
    rt::Bytes dir = memText(rt, "FL_A_B");
    // Nothing is written when the documents could not go where asked.
    if (!anyk::writableDir(rt, dir)) {
      toolkit::KERDEZ(rt, {"A megadott könyvtárba nem lehet írni:"_852, dir}, {"Kilépés"_852});
      s.setColor(oldColor);
      return;
    }
    s.setColor("N/W,W/N,N,N,N/W");
    m.assign("EPH", rt::Value::str(EPH(rt)));
    anyk::beginRun(rt);
    anyk::openFileList(rt);
    RT_LINE();
    entry::UGYFELVAL(rt, 4, 15, 22, 65);
    // Esc in the picker cancels the run. K ends the picker and goes on with the marked companies.
    if (rt.keyboard().lastKey() != rt::key::Esc) {
      rt::WorkAreas& areas = rt.areas();
      areas.select("VALLAL");
      rt::WorkArea& vallal = areas.used();
      int flag = vallal.fieldPos("FLAG"), vnev = vallal.fieldPos("VNEV");
      // The aborted flag stops the company loop as well as the two-form loop.
      for (vallal.goTop(); !vallal.eof() && !anyk::anykState(rt).aborted; vallal.skip()) {
        rt::Value f = flag ? vallal.get(flag - 1) : rt::Value();
        if (!f.isStr() || trim(f.asStr()).empty()) continue;
        RT_LINE();
        if (!companyTaxNumberOk(rt, vallal)) continue;
        rt::Value name = vnev ? vallal.get(vnev - 1) : rt::Value::str("");
        rt::Bytes vn = name.isStr() ? trim(name.asStr()) : rt::Bytes();
        m.assign("VNEVXML", rt::Value::str(anyk::XMLSZUR(vn)));
        // The TABLA routines may move VALLAL or change the selection, so both are restored after
        // each form.
        uint32_t rec = vallal.recno();
        for (const char* form : {"71", "91"}) {
          if (anyk::anykState(rt).aborted) break;
          rt::Bytes covered = s.save(10, 10, 14, 70);
          toolkit::DOBOZ(rt, 10, 10, 14, 70);
          s.say(12, 11, detail::padc(rt::Bytes(form) + ". fájl készítése: "_852 + vn, 59));
          // A key pressed for an earlier company (an Esc on its tax-number
          // message) must not end this company's run.
          rt.keyboard().setLastKey(0);
          RT_LINE();
          auto r = detail::callByName(rt, form[0] == '7' ? "TABLA71" : "TABLA91",
                                      {rt::Value::str("F"), rt::Value::str(form)});
          areas.select("VALLAL");
          vallal.goTo(rec);
          s.restore(10, 10, 14, 70, covered);
          if (!r) {
            toolkit::KERDEZ(rt, "Még nem elérhető funkció!"_852, {"OK"});
            // A missing TABLA routine aborts the rest of the run after one message.
            anyk::anykState(rt).aborted = true;
          }
        }
      }
    }
    anyk::closeFileList(rt);
    // Keys left from the run are cleared so they do not act in the file-list viewer.
    rt.keyboard().clear();
    print::README_BG(rt, "fajlok.txt", 80);
  }
  s.setColor(oldColor);
}

}  // namespace filing
