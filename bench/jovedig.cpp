// The M30 printout: the screen run of 5,000 certificates against writing
// the same bytes one line at a time; the PDF of 1,000 M30 pages made by the
// print program against the print program only reading the job.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calc.h"
#include "dosprint/app.h"
#include "dosprint/job.h"
#include "print/jovedig.h"
#include "print/print.h"
#include "ratio.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"
#include "runtime/ui/device.h"
#include "store/buffer.h"

namespace {

namespace fs = std::filesystem;
// A lazily built Setup copies the shipped tables into a temporary program directory and changes
// into it. It then sets the memvars the print code reads and fills ten companies and 5,000
// persons, indexing both tables. Setup::run sends m30Certificates through the printer device into
// a file, either as the screen preview or as a printer job. The preview benchmark is compared with
// writing the preview's lines back with write, and the PDF benchmark with dosprint only parsing
// the same job. Because Setup changes the working directory, every relative file name here
// resolves inside the temporary tree.
constexpr int kPersons = 5000;
constexpr int kCompanies = 10;

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Setup {
  // The random suffix keeps separate runs apart. root is declared before rt, so it is set before
  // the constructor body uses it.
  std::string root =
      (fs::temp_directory_path() / ("m30print-" + std::to_string(std::random_device{}()))).string();
  rt::Runtime rt;
  Setup() {
    fs::create_directories(root + "/ORBEK21/xxx");
    // Run from the build directory: the shipped tables are in "xxx" there.
    std::string shipped = (fs::current_path() / "xxx").string();
    for (const auto& e : fs::directory_iterator(shipped))
      fs::copy_file(e.path(), root + "/ORBEK21/" + e.path().filename().string());
    // The working directory stays changed until the destructor. This is why vallal, orbek21,
    // jovedig.prn and copy.prn all resolve inside the temporary tree.
    fs::current_path(root + "/ORBEK21");
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt.applyProgramSettings();
    calc::registerCalcFunctions(rt);
    print::registerPrintFunctions(rt);
    rt::Memvars& m = rt.memvars();
    // Declares the name public, then assigns the value to it.
    auto pub = [&](const char* n, rt::Value v) {
      m.declarePublic(n);
      m.assign(n, std::move(v));
    };
    pub("EV", rt::Value::str("21"));
    pub("EV4", rt::Value::str("2021"));
    pub("MAINAP", rt::Value::date(rt::makeDate(2022, 1, 20)));
    pub("PRGDIR", rt::Value::str("\\ORBEK21"));
    pub("LKAR852", rt::Value::logical(true));
    pub("KNYOMTIP", rt::Value::str("EPSON"));
    print::NYOMTIPBE(rt);
    pub("CONDI", rt::Value::str(".T..AND.nyilat$'MK'"));
    pub("KEZDOLD", rt::Value::integer(1));
    pub("KVKOD1", rt::Value::str("001"));
    pub("KVKOD2", rt::Value::str("999"));

    rt::WorkAreas& a = rt.areas();
    rt::OpenOptions o;
    o.shared = false;
    o.alias = "VALLAL";
    a.use("vallal", o);
    rt::WorkArea& v = a.used();
    for (int c = 1; c <= kCompanies; ++c) {
      v.appendBlank();
      char code[8];
      std::snprintf(code, sizeof code, "%03d", c);
      // fieldPos's result is reduced by one to give put its zero-based index.
      v.put(v.fieldPos("VKOD") - 1, rt::Value::str(code));
      v.put(v.fieldPos("VNEV") - 1, rt::Value::str("Kov\xA0"
                                                   "cs & T\xA0rsa Kft."));
      v.put(v.fieldPos("HELYSEG") - 1, rt::Value::str("Budapest"));
      v.put(v.fieldPos("ADOSZAM") - 1, rt::Value::str("12345678242"));
    }
    v.flush();
    // Each table is flushed before its index is built, so the index covers every appended row.
    v.createIndex("vallal.ntx", "vkod");
    store::PUBI(rt);
    a.select(0);
    o.alias = "ORBEK";
    a.use("orbek21", o);
    rt::WorkArea& w = a.used();
    for (int i = 0; i < kPersons; ++i) {
      w.appendBlank();
      char code[8];
      // Persons are spread round-robin over the companies: person i goes to company i % 10 + 1, so
      // i = 13 goes to 004.
      std::snprintf(code, sizeof code, "%03d", i % kCompanies + 1);
      w.put(w.fieldPos("VKOD") - 1, rt::Value::str(code));
      w.put(w.fieldPos("SZEMSZAM") - 1, rt::Value::str(std::to_string(8000000000LL + i)));
      w.put(w.fieldPos("NYILAT") - 1, rt::Value::str("M"));
      w.put(w.fieldPos("NEV") - 1, rt::Value::str("Dolgoz\xA2 " + std::to_string(i)));
      w.put(w.fieldPos("VEZNEV") - 1, rt::Value::str("Dolgoz\xA2"));
      w.put(w.fieldPos("UTONEV") - 1, rt::Value::str(std::to_string(i)));
      // Every amount filled.
      for (int f = 0; f < w.fieldCount(); ++f)
        if (w.field(f).type == 'N') w.put(f, rt::Value::num((f + 1) * 1013 + i, 9, 0));
    }
    w.flush();
    w.createIndex("orbek21.ntx", "vkod+HUNGORD(nev)");
    store::PUBI(rt);
  }
  ~Setup() {
    // Areas are closed and the tree is left before remove_all deletes it.
    rt.areas().closeAll();
    fs::current_path("/");
    fs::remove_all(root);
  }

  // One run of the certificates into a file: the screen run's preview
  // (no control strings) or a printer job.
  void run(const std::string& file, bool printer, const char* from, const char* to) {
    rt::Memvars& m = rt.memvars();
    // The privates declared below belong to this Frame, which ends when run returns. KVKOD1 and
    // KVKOD2 also exist as publics set by Setup.
    rt::Memvars::Frame frame(m);
    m.declarePrivate("KVKOD1", rt::Value::str(from));
    m.declarePrivate("KVKOD2", rt::Value::str(to));
    if (!printer)
      for (const char* n : {"ELBE", "ELKI", "AHBE", "AHKI", "LPI6", "LPI8", "EMBE", "EMKI"})
        m.declarePrivate(n, rt::Value::str(""));
    rt::Device& d = rt.device();
    // Output goes to the printer device redirected to file. The file and device are reset
    // afterwards, so every run starts from the same device state.
    d.setDevice("PRINTER");
    d.setPrinterTo(file);
    print::m30Certificates(rt, false);
    d.setPrc(0, 0);
    d.setPrinterTo("");
    d.setDevice("SCREEN");
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Each iteration rewrites jovedig.prn with all companies, 001 to 999.
void M30ScreenRunOf5000Persons(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.run("jovedig.prn", false, "001", "999");
}

// The baseline: the same preview's bytes, one write per line.
void BaselineWriteSameLines(benchmark::State& state) {
  Setup& s = setup();
  // Produces the preview once, before timing, to get the exact bytes to copy.
  s.run("jovedig.prn", false, "001", "999");
  std::string all = readFile("jovedig.prn");
  std::vector<std::string> lines;
  // Splits after each CR LF and keeps the terminator with its line; a tail without one becomes the
  // last line. For example, "a\r\nb" gives "a\r\n" and "b".
  for (size_t from = 0; from < all.size();) {
    size_t at = all.find("\r\n", from);
    size_t end = at == std::string::npos ? all.size() : at + 2;
    lines.push_back(all.substr(from, end - from));
    from = end;
  }
  for (auto _ : state) {
    // O_TRUNC empties the copy on each iteration, so every pass writes all the lines again.
    int fd = ::open("copy.prn", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const std::string& l : lines)
      if (::write(fd, l.data(), l.size()) < 0) state.SkipWithError("write failed");
    ::close(fd);
  }
}

// 500 certificates of one company: 1,000 pages of an EPSON job.
const std::string& pdfJob() {
  // The job is written on the first call only, for company 001 alone. The stored path is absolute,
  // so it stays valid regardless of the working directory.
  static std::string job = [] {
    Setup& s = setup();
    s.run("m30job.prn", true, "001", "001");
    return (fs::current_path() / "m30job.prn").string();
  }();
  return job;
}

void M30PdfOf1000Pages(benchmark::State& state) {
  const std::string& job = pdfJob();
  std::ostringstream err;
  for (auto _ : state)
    if (dosprint::run({"/PDF", "/FILE", "/F'Courier", "New'", job}, err) != 0)
      state.SkipWithError("the print program failed");
}

// The baseline: the print program reading the same job, drawing nothing.
void BaselineReadTheJob(benchmark::State& state) {
  const std::string& job = pdfJob();
  size_t pages = 0;
  for (auto _ : state) pages = dosprint::parseJob(readFile(job)).pages.size();
  // Only the page count from the last iteration is checked, after the loop ends.
  if (pages != 1000) state.SkipWithError("not 1,000 pages");
}

BENCHMARK(BaselineWriteSameLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(M30ScreenRunOf5000Persons)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BaselineReadTheJob)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(M30PdfOf1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv,
      {{"M30ScreenRunOf5000Persons/iterations:3", "BaselineWriteSameLines/iterations:3", 3},
       {"M30PdfOf1000Pages/iterations:3", "BaselineReadTheJob/iterations:3", 0}});
}
