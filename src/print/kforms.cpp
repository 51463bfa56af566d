// The K71 and K91 lists and the small routines of their source group.
#include "print/kforms.h"

#include "anyk/anyk.h"
#include "entry/entry.h"
#include "print/helpers.h"
#include "print/internal.h"
#include "print/layout.h"
#include "print/print.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/expr.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/ui/device.h"

namespace print {

using namespace rt::literals;
using detail::memNum;
using detail::memText;
using detail::trim;
using layout::fieldNum;
using layout::fieldText;

namespace {

// The width of both lists in elite pitch. Centring and right alignment are measured against it, SH
// is set to it for the run, and the preview is shown at this width.
constexpr int kWidth = 93;
// The number of person rows on a page. When EMBER has reached 15, the next accepted person first
// closes the page with part "b" and then gets a new header.
constexpr int kPerPage = 15;
// A rule of kWidth copies of byte C4. It is drawn above and below the column heads and under every
// person row.
const rt::Bytes kLine(kWidth, '\xc4');

// One of the two lists.
struct KForm {
  // Goes into the form identifier (EV + "K" + number), which KIKNEK and the ÁNYK calls receive. In
  // file mode it is also the HKIT memvar.
  std::string_view number;   // "71", "91"
  // The printer file of a screen run, and, with ".prn" added, the file the viewer shows
  // afterwards.
  std::string_view preview;  // the preview file without ".prn"
  // Called on the current ORBEK record before anything else. It sets SA1 and decides whether the
  // person is listed at all.
  bool (*rowTest)(rt::Runtime&);
  void (*header)(rt::Runtime&);
  // Called with "a" for a person row and with "b" for the page footer.
  void (*part)(rt::Runtime&, std::string_view);
};

// Everything form-specific in kFormRun comes from these two tables, so the run logic is written
// once.
const KForm k71{"71", "tabla71", VANADAT71, FEJTABLA71, TABLA71SOR};
const KForm k91{"91", "tabla91", VANADAT91, FEJTABLA91, TABLA91SOR};

// A piece of text at a position, in elite pitch that moves nothing.
void elite(rt::Runtime& rt, double row, double col, std::string_view text852) {
  // NYVEZ writes ELBE and ELKI without moving PROW/PCOL, so after the call the column counter has
  // moved only by the text. Callers chain on d.pcol() because of this.
  rt.device().devPos(row, col);
  NYVEZ(rt, memText(rt, "ELBE"));
  layout::out(rt, text852);
  NYVEZ(rt, memText(rt, "ELKI"));
}

void centred(rt::Runtime& rt, int row, const rt::Bytes& text) {
  // The integer division rounds the start down. For example, a 41-character text starts at (93 -
  // 41) / 2 = 26.
  elite(rt, row, (kWidth - static_cast<int>(text.size())) / 2, text);
}

// The text at the end of the line: its last character in column 92.
void rightAligned(rt::Runtime& rt, int row, const rt::Bytes& text) {
  // For example, an 11-character tax number starts at column 82 and ends in column 92.
  elite(rt, row, kWidth - static_cast<int>(text.size()), text);
}

rt::WorkArea* current(rt::Runtime& rt) {
  // kFormRun keeps ORBEK selected while rows are tested and printed, so this is the person record.
  // With no area selected, the callers fall back to empty text or 0.
  return rt.areas().cur();
}

rt::Bytes companyText(rt::Runtime& rt, std::string_view name) {
  // The company whose block is being printed is the current VALLAL record. With no VALLAL alias,
  // every company field comes back empty.
  rt::WorkArea* v = layout::areaOf(rt, "VALLAL");
  return v ? fieldText(*v, name) : rt::Bytes();
}

rt::Bytes personText(rt::Runtime& rt, std::string_view name) {
  rt::WorkArea* o = current(rt);
  return o ? fieldText(*o, name) : rt::Bytes();
}

// The lines both headers share above the form's own and below them.
void headerTop(rt::Runtime& rt, std::string_view number, const rt::Bytes& line5,
               const rt::Bytes& line6) {
  rt::Memvars& m = rt.memvars();
  // LAP is counted here, in the header, so a printed header means an open page. kFormRun relies on
  // LAP > 0 to decide whether a footer and an eject are due.
  const int lap = static_cast<int>(memNum(rt, "LAP")) + 1;
  m.assign("LAP", rt::Value::integer(lap));
  elite(rt, 3, 0, trim(companyText(rt, "VNEV")) + "  " + trim(companyText(rt, "HELYSEG")));
  // "Lapszám:" is 8 characters and the number is 4 wide, so this text fills columns 81 to 92, the
  // last column of the line.
  elite(rt, 3, 81, "Lapszám:"_852 + rt::str(lap, 4, 0));
  centred(rt, 4, memText(rt, "EV") + "K" + rt::Bytes(number));
  centred(rt, 5, line5);
  centred(rt, 6, line6);
  rightAligned(rt, 6, companyText(rt, "ADOSZAM"));
  elite(rt, 7, 83, "   adószám"_852);
  const rt::Bytes jogelasz = companyText(rt, "JOGELASZ");
  // The predecessor's tax number and its caption appear only when JOGELASZ is not blank.
  if (!trim(jogelasz).empty()) {
    rightAligned(rt, 8, jogelasz);
    elite(rt, 9, 83, "   jogelőd"_852);
  }
}

void headerHeads(rt::Runtime& rt, std::initializer_list<std::string_view> heads) {
  rt::Device& d = rt.device();
  // The heads start two rows below whatever the header printed last. Each head and the closing
  // rule then go on the next row.
  elite(rt, d.prow() + 2, 0, kLine);
  for (std::string_view h : heads) elite(rt, d.prow() + 1, 0, h);
  elite(rt, d.prow() + 1, 0, kLine);
}

// "ASZJELL $ EPH": a blank kind is in no list.
bool kindAccepted(const rt::Bytes& aszjell, const rt::Bytes& eph) {
  // The empty check is needed because an empty string is found in any EPH, which would accept a
  // blank kind. For example, kind "3" passes with EPH "13".
  return !aszjell.empty() && eph.find(aszjell) != rt::Bytes::npos;
}

rt::Bytes askEph(rt::Runtime& rt) {
  // The dialog belongs to the ÁNYK files; without it, its presets.
  const rt::NativeFn* fn = rt.functions().find("EPH");
  // When no EPH function is registered, the preset "E" is used. A non-string result becomes empty,
  // and with an empty EPH no record passes kindAccepted.
  if (!fn) return "E";
  rt::Value v = (*fn)(rt, rt::Args());
  return v.isStr() ? v.asStr() : rt::Bytes();
}

// One run of a list over the companies KVKOD1 .. KVKOD2, in the frame of
// TABLA71 / TABLA91 (their name is the job's).
void kFormRun(rt::Runtime& rt, const KForm& f, std::string_view mode) {
  rt::Memvars& m = rt.memvars();
  // A non-empty mode means the file mode called from the ÁNYK files. It asks nothing and previews
  // nothing.
  const bool fileMode = !mode.empty();
  const rt::Bytes formId = memText(rt, "EV") + "K" + rt::Bytes(f.number);
  // These memvars are private to the run. The header and row routines, KIKNEK and the ÁNYK
  // routines read and update them by name.
  m.declarePrivate("PR", rt::Value::logical(false));
  m.declarePrivate("SH", rt::Value::integer(kWidth));
  m.declarePrivate("PPP", rt::Value::str(rt::Bytes(mode)));
  m.declarePrivate("HKIT", rt::Value::str(fileMode ? rt::Bytes(f.number) : rt::Bytes()));
  // The company range is declared from KMINVKOD and KMAXVKOD before KIKNEK runs, and KIKNEK runs
  // with these values in place.
  m.declarePrivate("KVKOD1", rt::Value::str(memText(rt, "KMINVKOD")));
  m.declarePrivate("KVKOD2", rt::Value::str(memText(rt, "KMAXVKOD")));
  m.declarePrivate("OSZL", rt::Value::integer(1));
  m.declarePrivate("SA1", rt::Value::integer(0));
  m.declarePrivate("EMBER", rt::Value::integer(0));
  m.declarePrivate("LAP", rt::Value::integer(0));
  entry::KIKNEK(rt, formId);
  // In file mode the range is the current company and nothing was asked.
  if (!fileMode && rt.keyboard().lastKey() == rt::key::Esc) return;

  bool printerRun = false;
  if (!fileMode) {
    // EPH is declared only in print mode. In file mode, memText below reads the EPH the caller
    // set.
    m.declarePrivate("EPH", rt::Value::str(askEph(rt)));
    printerRun = askPrinterRun(rt);
    // SETDEVP0 sends NYINI only when PR is .T., so a screen run gets no initialisation string.
    m.assign("PR", rt::Value::logical(printerRun));
  }
  SETDEVP0(rt);
  rt::Device& d = rt.device();
  if (!printerRun) {
    // In a preview run, ELBE and ELKI are hidden and the output goes to the preview file instead
    // of the port.
    hideControls(rt, {"ELBE", "ELKI"});
    d.setPrinterTo(f.preview);
  }

  rt::WorkAreas& areas = rt.areas();
  // A printer run whose port did not open prints no page. The same happens when VALLAL or ORBEK is
  // not open. In both cases the device is still closed and handed back below.
  if (layout::printerTakesJob(rt, printerRun) && areas.lookup("VALLAL") && areas.lookup("ORBEK")) {
    const rt::Bytes eph = memText(rt, "EPH");
    // KVKOD2 is compared through compareValues, so the company loop stops at the first VKOD above
    // it.
    const rt::Value last = rt::Value::str(memText(rt, "KVKOD2"));
    areas.select("VALLAL");
    rt::WorkArea& v = areas.used();
    const int vkodPos = v.fieldPos("VKOD");
    v.seek(rt::Value::str(memText(rt, "KVKOD1")), true);
    // fieldPos is 1-based and get is 0-based. When the table has no VKOD field, fieldPos returns 0
    // and the loop does not run.
    while (vkodPos && !v.eof() && rt::compareValues(rt, v.get(vkodPos - 1), last) <= 0) {
      const rt::Value vkod = v.get(vkodPos - 1);
      anyk::Lines lines;
      int count = 0;
      if (fileMode) anyk::XMLFOLAP(rt, formId, lines);
      // Resetting EMBER and LAP for each company makes every company start on a new page, numbered
      // from 1.
      m.assign("EMBER", rt::Value::integer(0));
      m.assign("LAP", rt::Value::integer(0));
      areas.select("ORBEK");
      rt::WorkArea& o = areas.used();
      const int personVkod = o.fieldPos("VKOD");
      // The persons of a company follow one another from the seek on. The loop ends at the first
      // record whose VKOD text differs from the company's.
      o.seek(vkod);
      for (; personVkod && !o.eof() && o.get(personVkod - 1).asStr() == vkod.asStr(); o.skip()) {
        // rowTest runs first, so SA1 holds the current person's amount before part "a" prints it.
        if (!f.rowTest(rt) || !kindAccepted(fieldText(o, "ASZJELL"), eph)) continue;
        // A new page starts for the first accepted person of a company (LAP 0), or once 15 rows
        // are on the page. A footer is printed only when a page is open. For example, the 16th
        // person gets footer "b", a header that makes LAP 2, EMBER reset to 0, and then row number
        // 1.
        if (memNum(rt, "EMBER") >= kPerPage || memNum(rt, "LAP") == 0) {
          if (memNum(rt, "LAP") > 0) f.part(rt, "b");
          f.header(rt);
          m.assign("EMBER", rt::Value::integer(0));
        }
        // EMBER is raised before the row is printed, so rows are numbered from 1.
        m.assign("EMBER", rt::Value::integer(static_cast<int64_t>(memNum(rt, "EMBER")) + 1));
        f.part(rt, "a");
        if (fileMode) {
          // count is the number of persons listed for this company, and XMLFAJLBA receives it.
          ++count;
          anyk::XMLMLAP(rt, formId, lines, anyk::kFormFields(rt, f.number));
        }
      }
      // A company with no accepted person leaves LAP at 0, so it gets no footer, no eject and no
      // page.
      if (memNum(rt, "LAP") > 0) {
        f.part(rt, "b");
        d.eject();
      }
      // A document that cannot be written ends the whole run (the operator
      // has been told).
      if (fileMode && !anyk::XMLFAJLBA(rt, formId, lines, count)) break;
      // The inner loop left ORBEK selected. VALLAL is selected again before it moves on to the
      // next company.
      areas.select("VALLAL");
      v.skip();
    }
  }

  // The printer file is closed before SETDEVS0 hands the job over. Only a screen run in print mode
  // shows its preview, at the list's width.
  d.setPrinterTo("");
  SETDEVS0(rt);
  if (!fileMode && !printerRun) README_BG(rt, rt::Bytes(f.preview) + ".prn", kWidth);
}

}  // namespace

void TABLA71(rt::Runtime& rt, std::string_view mode, std::string_view) {
  // The second argument is not used. RT_ROUTINE names the routine that SETDEVS0 remembers as the
  // job's name, the default name of the PDF.
  RT_ROUTINE(rt, "TABLA71");
  kFormRun(rt, k71, mode);
}

void TABLA91(rt::Runtime& rt, std::string_view mode, std::string_view) {
  RT_ROUTINE(rt, "TABLA91");
  kFormRun(rt, k91, mode);
}

bool VANADAT71(rt::Runtime& rt) {
  rt::WorkArea* o = current(rt);
  double sa1 = o ? fieldNum(*o, "NEVERT71") : 0;
  rt.memvars().assign("SA1", rt::Value::num(sa1, 9, 0));
  // SA1 is stored as a 9-digit number with no decimals and is tested for 0 here. K91 uses 10
  // digits.
  return sa1 != 0;
}

bool VANADAT91(rt::Runtime& rt) {
  rt::WorkArea* o = current(rt);
  double sa1 = 0;
  if (o) {
    // Each EKHO row counts only when its take-over mark is not blank. For example, with AV2 set
    // and AV3 blank, SA1 = EKHO2B15 + EKHO2B95.
    if (!trim(fieldText(*o, "EKHO_AV2")).empty())
      sa1 += fieldNum(*o, "EKHO2B15") + fieldNum(*o, "EKHO2B95");
    if (!trim(fieldText(*o, "EKHO_AV3")).empty())
      sa1 += fieldNum(*o, "EKHO3B15") + fieldNum(*o, "EKHO3B95");
  }
  rt.memvars().assign("SA1", rt::Value::num(sa1, 10, 0));
  return sa1 != 0;
}

void FEJTABLA71(rt::Runtime& rt) {
  headerTop(
      rt, "71",
      "Társas vállalkozás adatszolgáltatása "_852 + memText(rt, "EV4") + ". évben jegyzett"_852,
      "tőkéjének megemelését követően kibocsátott értékpapír sorsáról"_852);
  headerHeads(
      rt,
      {"Sor Jell    Név                                  Adóazonosító Értékpapír Fajta Névérték "
       "Kib."_852sv,
       "                                                                kódja                   "
       "oka"_852sv});
}

void FEJTABLA91(rt::Runtime& rt) {
  headerTop(rt, "91", "A kifizető adatszolgáltatása magánszemély által átvállalt ekho"_852,
            "kötelezettséggel összefüggésben "_852 + memText(rt, "EV4") +
                ". évben kifizetett összegről"_852);
  headerHeads(
      rt,
      {"Sor Jell    Név                                Adóazonosító  Kifizetett  Negyedévek "
       "jelölése"_852sv,
       "                                                               összeg        1.  2.  "
       "3.  4."_852sv,
       "            (a)                                    (b)           (c)        (d) (e) (f) "
       "(g)"});
}

void TABLA71SOR(rt::Runtime& rt, std::string_view part) {
  if (part != "a") return;  // the K71 page has no footer
  rt::Device& d = rt.device();
  // The row goes two lines below the current line, and its rule goes on the line below that. After
  // a rule the next row lands two lines further down again.
  const int r = d.prow() + 2;
  rt::Value* sa1 = rt.memvars().find("SA1");
  elite(rt, r, 0, rt::str(memNum(rt, "EMBER"), 2, 0) + ".");
  elite(rt, r, 4, personText(rt, "ASZJELL"));
  elite(rt, r, 8, personText(rt, "NEV"));
  elite(rt, r, 50, personText(rt, "SZEMSZAM"));
  // From here on each field starts one column after the previous field's end. Only the tax
  // identifier has the fixed column 50.
  elite(rt, r, d.pcol() + 1, personText(rt, "ISIN71"));
  elite(rt, r, d.pcol() + 1, personText(rt, "FAJTA71"));
  // SA1 is shown under the picture memvar P8. A missing SA1 is shown as the number 0.
  elite(rt, r, d.pcol() + 1, layout::pict(rt, sa1 ? *sa1 : rt::Value(), "P8"));
  elite(rt, r, d.pcol() + 2, personText(rt, "OK71_1") + " " + personText(rt, "OK71_2"));
  elite(rt, r + 1, 0, kLine);
}

void TABLA91SOR(rt::Runtime& rt, std::string_view part) {
  rt::Device& d = rt.device();
  if (part == "b") {
    elite(rt, d.prow() + 2, 0,
          " A kitöltött sorok száma: "_852 + rt::str(memNum(rt, "EMBER"), 2, 0));
    return;
  }
  if (part != "a") return;
  const int r = d.prow() + 2;
  rt::Value* sa1 = rt.memvars().find("SA1");
  elite(rt, r, 0, rt::str(memNum(rt, "EMBER"), 2, 0) + ".");
  elite(rt, r, d.pcol() + 2, personText(rt, "ASZJELL"));
  elite(rt, r, d.pcol() + 2, personText(rt, "NEV"));
  elite(rt, r, 50, personText(rt, "SZEMSZAM"));
  elite(rt, r, d.pcol() + 2, layout::pict(rt, sa1 ? *sa1 : rt::Value(), "P8"));
  elite(rt, r, d.pcol() + 7,
        rt::transform(rt.sets(), rt::Value::str(personText(rt, "EKHO_NE")), "@R !   !   !   !"));
  elite(rt, r + 1, 0, kLine);
}

void ABEVBE(rt::Runtime& rt, double value, double code1, double code2) {
  rt::Bytes a = memText(rt, "A");
  // Both lines are appended to the existing text of A. When value is 0, both right-hand sides are
  // empty.
  a += LSTR(code1, 3) + "=" + (value == 0 ? rt::Bytes() : LSTR(value, 5)) + "\r\n";
  a += LSTR(code2, 3) + "=" + (value == 0 ? rt::Bytes() : rt::Bytes("1")) + "\r\n";
  rt.memvars().assign("A", rt::Value::str(a));
}

void registerKFormFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  // A missing or wrongly typed argument becomes empty text or 0, so TABLA71() called without
  // arguments from an expression runs the print mode.
  auto text = [](rt::Args a, size_t i) {
    return i < a.size() && a[i].isStr() ? a[i].asStr() : rt::Bytes();
  };
  auto num = [](rt::Args a, size_t i) { return i < a.size() && a[i].isNum() ? a[i].asNum() : 0; };
  f.add("TABLA71", [text](rt::Runtime& r, rt::Args a) {
    TABLA71(r, text(a, 0), text(a, 1));
    return rt::Value();
  });
  f.add("TABLA91", [text](rt::Runtime& r, rt::Args a) {
    TABLA91(r, text(a, 0), text(a, 1));
    return rt::Value();
  });
  f.add("VANADAT71", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(VANADAT71(r)); });
  f.add("VANADAT91", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(VANADAT91(r)); });
  f.add("FEJTABLA71", [](rt::Runtime& r, rt::Args) {
    FEJTABLA71(r);
    return rt::Value();
  });
  f.add("FEJTABLA91", [](rt::Runtime& r, rt::Args) {
    FEJTABLA91(r);
    return rt::Value();
  });
  f.add("TABLA71SOR", [text](rt::Runtime& r, rt::Args a) {
    TABLA71SOR(r, text(a, 0));
    return rt::Value();
  });
  f.add("TABLA91SOR", [text](rt::Runtime& r, rt::Args a) {
    TABLA91SOR(r, text(a, 0));
    return rt::Value();
  });
  f.add("ABEVBE", [num](rt::Runtime& r, rt::Args a) {
    ABEVBE(r, num(a, 0), num(a, 1), num(a, 2));
    return rt::Value();
  });
}

}  // namespace print
