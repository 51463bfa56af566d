// The Windows text conversion of a print file.
#include "platform/file.h"

#include "print/internal.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace print {

using namespace rt::literals;
using detail::padr;
using detail::trim;

namespace {

// The base name of a file as the program names it.
rt::Bytes baseName(const rt::Bytes& file) {
  // The cut falls after the last backslash, slash or colon: "C:\OUT\LISTA.PRN" gives "LISTA.PRN",
  // "A:X.PRN" gives "X.PRN", and a name with none of them comes back whole.
  size_t s = file.find_last_of("\\/:");
  return s == rt::Bytes::npos ? file : file.substr(s + 1);
}

}  // namespace

// Asks for a directory and a file name in a dialog, then copies the file through K852WIN to that
// target and reports a failed copy in a message box; both windows and the old cursor are restored
// whether the dialog ends with Esc or not.
void WINTXTBE(rt::Runtime& rt, const rt::Bytes& file) {
  RT_ROUTINE(rt, "WINTXTBE");
  rt::Screen& s = rt.screen();
  rt::CursorShape oldCursor = s.cursor();
  // Padded to 30 so the field leaves room to type a longer path; the padding is trimmed off again
  // before the target is built.
  rt::Bytes dir = padr(rt::cp::upper(detail::currentDirWithDrive(rt)), 30);
  rt::Bytes base = baseName(file);
  // The last four characters are taken as the extension: "LISTA.PRN" proposes "LISTA.txt", and a
  // base of fewer than four characters proposes just ".txt".
  rt::Bytes name = padr(base.substr(0, base.size() >= 4 ? base.size() - 4 : 0) + ".txt", 30);

  toolkit::WOPENC(rt, 7, 13, 17, 67);
  toolkit::WOPENC(rt, 9, 15, 15, 65, rt::frame::kDouble, "Konvertálás windows-os TXT fájlba"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  RT_LINE();
  rt::GetList fields;
  {
    rt::Bytes label = "Alkönyvtár:"_852;
    s.say(top + 1, left + 2, label);
    fields.push_back(std::make_shared<rt::Get>(
        rt, rt::bytesGet(top + 1, left + 2 + static_cast<int>(label.size()) + 1, "ALK", dir)));
    label = "Fájl név  :"_852;
    s.say(top + 3, left + 2, label);
    fields.push_back(std::make_shared<rt::Get>(
        rt, rt::bytesGet(top + 3, left + 2 + static_cast<int>(label.size()) + 1, "FNEV", name)));
  }
  // Both fields are drawn before the modal read, so the second is visible while the first is
  // edited.
  for (auto& g : fields) g->display(rt);
  s.setCursor(rt::CursorShape::Normal);
  rt.gets().readModal(fields);
  // Esc leaves without writing anything.
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    RT_LINE();
    rt::Bytes shown = trim(name);
    rt::Bytes target = trim(dir) + "\\" + shown;
    const std::string from = rt::hostPath(rt, file), to = rt::hostPath(rt, target);
    int err = 0;
    if (platform::sameFile(from, to)) {
      // Truncating the target would empty the file being converted (the
      // viewer shows "fajlok.txt", whose proposed name is itself).
      toolkit::KERDEZ(rt, shown + " fájl nem írható felül: ez a konvertálandó fájl"_852,
                      {"Kilépés"_852});
    } else {
      // The result chooses the message: opening or reading failures name the source file, creating
      // or writing failures the target.
      switch (platform::copyFile(from, to, err, [](std::string_view b) { return K852WIN(b); })) {
        case platform::Copy::Done:
          break;
        case platform::Copy::OpenSource:
        case platform::Copy::Read:
          toolkit::KERDEZ(rt, trim(file) + " fájl nem olvasható"_852, {"Kilépés"_852});
          break;
        case platform::Copy::CreateTarget:
          toolkit::KERDEZ(rt, shown + " fájl nem hozható létre"_852, {"Kilépés"_852});
          break;
        case platform::Copy::Write:
          toolkit::KERDEZ(rt, shown + " fájl írási hiba"_852, {"Kilépés"_852});
          break;
      }
    }
  }
  // One close for each window opened above, the titled inner one first.
  toolkit::WCLOSEC(rt);
  toolkit::WCLOSEC(rt);
  s.setCursor(oldCursor);
}

}  // namespace print
