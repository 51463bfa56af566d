// File names, the writers' state and the list of written files.
#include <string>

#include "anyk/anyk.h"
#include "anyk/internal.h"
#include "entry/list.h"
#include "platform/dir.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"

namespace anyk {

using namespace rt::literals;

// The state lives in the Runtime's extension slot, so each Runtime has its own.
AnykState& anykState(rt::Runtime& rt) {
  return rt.extension<AnykState>();
}

// Only the used names and the abort flag are reset; the catalogue, directory and file list fields
// are left as they are.
void beginRun(rt::Runtime& rt) {
  AnykState& st = anykState(rt);
  st.usedNames.clear();
  st.aborted = false;
}

rt::Bytes fileNamePart(std::string_view name852) {
  return entry::CEGNEVTISZ(name852);
}

// A blank directory is refused before any host lookup.
bool writableDir(const rt::Runtime& rt, const rt::Bytes& dir852) {
  rt::Bytes d = detail::trim(dir852);
  if (d.empty()) return false;
  return platform::canCreateIn(rt::hostPath(rt, d));
}

// With base "Kft", ext ".xml" and distinct "12", successive calls give "Kft.xml", "Kft_12.xml",
// then "Kft_12_2.xml"; with distinct empty the second is "Kft_2.xml".
rt::Bytes uniqueName(rt::Runtime& rt, const rt::Bytes& dir852, const rt::Bytes& base,
                     const rt::Bytes& distinct, const rt::Bytes& ext) {
  AnykState& st = anykState(rt);
  // Windows file systems ignore case: "Kft" and "KFT" are one file there.
  auto key = [&](const rt::Bytes& name) {
    // The trimmed directory is part of the key, so one name in two directories counts as two
    // names.
    return rt::cp::lower(detail::trim(dir852)) + "\\" + rt::cp::lower(name);
  };
  rt::Bytes name = base + ext;
  if (st.usedNames.count(key(name))) {
    rt::Bytes stem = distinct.empty() ? base : base + "_" + distinct;
    name = stem + ext;
    for (int n = 2; st.usedNames.count(key(name)); ++n) name = stem + "_" + std::to_string(n) + ext;
  }
  st.usedNames.insert(key(name));
  return name;
}

bool openFileList(rt::Runtime& rt) {
  AnykState& st = anykState(rt);
  st.fileList.close();
  int err = 0;
  if (!st.fileList.create(rt::hostPath(rt, "fajlok.txt"), err)) return false;
  std::string head = "Az alábbi ÁNYK fájlok készültek el:"_852 + "\r\n\r\n";
  st.fileListSize = 0;
  // The size advances only on a successful write, so after a failed header the first line goes to
  // offset 0; the list still counts as open.
  if (st.fileList.writeAt(0, head.data(), head.size())) st.fileListSize = head.size();
  return true;
}

void addToFileList(rt::Runtime& rt, const rt::Bytes& name852, int count) {
  AnykState& st = anykState(rt);
  // Without an open list the line is silently dropped.
  if (!st.fileList.isOpen()) return;
  // Fixed columns: the name padded to 50, the count right-aligned in 5, then the word and CR LF.
  std::string line = detail::padr(name852, 50) + detail::padl(detail::wholeNumber(count), 5) +
                     " tétel"_852 + "\r\n";
  if (st.fileList.writeAt(st.fileListSize, line.data(), line.size()))
    st.fileListSize += line.size();
}

void closeFileList(rt::Runtime& rt) {
  anykState(rt).fileList.close();
}

}  // namespace anyk
