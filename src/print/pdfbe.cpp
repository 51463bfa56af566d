// Saving the PDF made from a print job.

#include "platform/dir.h"
#include "platform/file.h"
#include "platform/process.h"
#include "print/internal.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace print {

using namespace rt::literals;
using detail::padr;
using detail::rtrim;
using detail::trim;

namespace {

// The job's name: the routine that ran it, or the viewed file's name (JAR1)
// when the viewer printed it.
rt::Bytes jobName(rt::Runtime& rt) {
  const PrintSettings& ps = printSettings(rt);
  rt::Value* jar1 = rt.memvars().find("JAR1");
  // SETDEVS0 sets viewerJob and jobRoutine. A viewer job without a string JAR1 falls back to the
  // routine name.
  if (ps.viewerJob && jar1 && jar1->isStr()) return jar1->asStr();
  return ps.jobRoutine;
}

}  // namespace

void PDFBE(rt::Runtime& rt, const rt::Bytes& pdfFile) {
  RT_ROUTINE(rt, "PDFBE");
  rt::Screen& s = rt.screen();
  rt::Bytes oldDevice = rt.device().setDevice("SCREEN");
  rt::CursorShape oldCursor = s.setCursor(rt::CursorShape::Normal);
  std::string oldColor = s.setColor("w/r,r/w");

  // By default the suggested directory is the current one, upper-cased and padded to the
  // 30-character entry width.
  rt::Bytes dir = padr(rt::cp::upper(detail::currentDirWithDrive(rt)), 30);
  rt::Bytes view = " ";
  const rt::Bytes alkName = detail::memText(rt, "PRGDIR") + "\\pdfek.alk";
  const std::string alk = rt::hostPath(rt, alkName);
  // pdfek.alk holds the last save's directory line and its view flag. A trailing 1A byte is
  // dropped. For example, "D:\PDF\r\nX\x1a" gives the directory "D:\PDF" and view "X".
  if (std::string text; platform::readWholeFile(alk, text)) {
    if (!text.empty() && text.back() == '\x1a') text.pop_back();
    size_t eol = text.find("\r\n");
    dir = padr(text.substr(0, eol), 30);
    // The view flag is taken only when a character follows the CR LF. Otherwise it stays " ".
    if (eol != std::string::npos && eol + 2 < text.size()) view = text.substr(eol + 2, 1);
  }
  rt::Bytes name = padr(jobName(rt), 30);

  RT_LINE();
  toolkit::WOPENC(rt, 8, 15, 16, 65, rt::frame::kDouble, "Mentés PDF fájlba"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  // The dialog repeats after a refused directory or a failed copy. It ends only after a save or on
  // Esc.
  for (;;) {
    rt::GetList fields;
    auto add = [&](int row, const rt::Bytes& label, std::string_view var, rt::Bytes& value,
                   std::string_view picture) {
      s.say(top + row, left + 2, label);
      int col = left + 2 + static_cast<int>(label.size()) + 1;
      fields.push_back(
          std::make_shared<rt::Get>(rt, rt::bytesGet(top + row, col, var, value, picture)));
      fields.back()->display(rt);
    };
    add(1, "Alkönyvtár:"_852, "PDFDIR", dir, "@K");
    add(3, "Fájl név  :"_852, "PDFNEV", name, "@K");
    add(5, "PDF megtekintése [X]:"_852, "PDFNEZ", view, "!");
    fields.back()->def().valid = [](rt::Runtime&, rt::Get& g) {
      // The "!" picture upper-cases the input, so only a blank or X is accepted.
      return g.buffer() == " " || g.buffer() == "X";
    };
    rt.gets().readModal(fields);
    if (rt.keyboard().lastKey() == rt::key::Esc) break;

    RT_LINE();
    std::string hostDir = rt::hostPath(rt, trim(dir));
    if (!platform::isDirectory(hostDir)) {
      int k = toolkit::KERDEZ(
          rt, std::vector<rt::Bytes>{"A megadott könyvtár nem létezik."_852, "Létrehozás?"_852},
          {"Igen"_852, "Nem"_852});
      // Any answer but "Igen" returns to the dialog with the values as entered.
      if (k != 1) continue;
      // A directory that cannot be made fails the copy below, with its
      // message.
      platform::makeDirectories(hostDir);
    }
    // The padding of both fields is trimmed off. For example, "C:\OUT" and "TABLA71" give
    // "C:\OUT\TABLA71.pdf".
    rt::Bytes target = rtrim(dir) + "\\" + rtrim(name) + ".pdf";
    std::string hostTarget = rt::hostPath(rt, target);
    // The source goes only after a whole, durable copy: a disk filling up
    // half way must not lose the printout.
    int err = 0;
    if (platform::copyFile(rt::hostPath(rt, pdfFile), hostTarget, err) != platform::Copy::Done) {
      toolkit::KERDEZ(
          rt,
          std::vector<rt::Bytes>{target + " fájl nem hozható létre!"_852, "",
                                 "Lehetséges okok:"_852, "-hibás könyvtár vagy fájlnév"_852,
                                 "-a fájl meg van nyitva a pdf olvasóban"_852},
          {"OK"});
      continue;
    }
    // Only the next run's suggestion: the PDF itself is already saved.
    (void)platform::writeWholeFile(alk, dir + "\r\n" + view + '\x1a', err);
    // The source PDF is removed only after the copy reported Done.
    platform::removeFile(rt::hostPath(rt, pdfFile));
    // Any view value other than a blank opens the saved copy. A settings hook takes precedence
    // over the default application.
    if (view != " " && !view.empty()) {
      PrintSettings& ps = printSettings(rt);
      if (ps.openFile)
        ps.openFile(hostTarget);
      else
        platform::openWithDefaultApp(hostTarget);
    }
    break;
  }
  // The window, device, cursor and colour are restored on both ways out, whether saved or Esc.
  toolkit::WCLOSEC(rt);
  rt.device().setDevice(oldDevice);
  s.setCursor(oldCursor);
  s.setColor(oldColor);
}

}  // namespace print
