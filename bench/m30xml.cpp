// The M30 export of 5,000 certificates against writing the same bytes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "anyk/anyk.h"
#include "ratio.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"

namespace {

namespace fs = std::filesystem;
// A lazily built Setup copies the shipped tables into both the program directory and its xxx
// subdirectory of a temporary tree, then changes into the program directory. It sets EV, MAINAP
// and DB and fills one company and 5,000 persons of company 001. The export benchmark calls
// M30XMLPREP, then M30XML once per ORBEK record. The baseline runs the same export once, untimed,
// reads every file then found in m30xml, and times writing those bytes into copy. main reports
// both benchmarks against that baseline.
constexpr int kPersons = 5000;

struct Setup {
  std::string root =
      (fs::temp_directory_path() / ("m30bench-" + std::to_string(std::random_device{}()))).string();
  rt::Runtime rt;
  Setup() {
    fs::create_directories(root + "/ORBEK21/xxx");
    // Run from the build directory: the shipped tables are in "xxx" there.
    std::string shipped = (fs::current_path() / "xxx").string();
    for (const auto& e : fs::directory_iterator(shipped)) {
      fs::copy_file(e.path(), root + "/ORBEK21/xxx/" + e.path().filename().string());
      fs::copy_file(e.path(), root + "/ORBEK21/" + e.path().filename().string());
    }
    fs::current_path(root + "/ORBEK21");
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt.applyProgramSettings();
    rt::Memvars& m = rt.memvars();
    for (auto [n, v] : {std::pair{"EV", rt::Value::str("21")},
                        std::pair{"MAINAP", rt::Value::date(rt::makeDate(2022, 1, 20))},
                        std::pair{"DB", rt::Value::integer(1)}}) {
      m.declarePublic(n);
      m.assign(n, v);
    }
    rt::WorkAreas& a = rt.areas();
    rt::OpenOptions o;
    o.shared = false;
    o.alias = "VALLAL";
    a.use("vallal", o);
    a.used().appendBlank();
    a.used().put(a.used().fieldPos("VKOD") - 1, rt::Value::str("001"));
    a.used().put(a.used().fieldPos("VNEV") - 1, rt::Value::str("Kov\xA0"
                                                               "cs & T\xA0rsa Kft."));
    a.used().flush();
    a.select(0);
    o.alias = "ORBEK";
    a.use("orbek21", o);
    rt::WorkArea& w = a.used();
    for (int i = 0; i < kPersons; ++i) {
      w.appendBlank();
      w.put(w.fieldPos("VKOD") - 1, rt::Value::str("001"));
      w.put(w.fieldPos("SZEMSZAM") - 1, rt::Value::str(std::to_string(8000000000LL + i)));
      w.put(w.fieldPos("NEV") - 1, rt::Value::str("Dolgoz\xA2 " + std::to_string(i)));
      // Every person gets the same company and CSJKA01, while JOVEDELEM rises by one per person
      // from 4,500,000.
      w.put(w.fieldPos("JOVEDELEM") - 1, rt::Value::num(4500000 + i, 9, 0));
      w.put(w.fieldPos("CSJKA01") - 1, rt::Value::num(300000, 9, 0));
    }
    w.flush();
    // Ends with VALLAL on its first record and ORBEK selected, so used() in the benchmarks is the
    // persons table.
    a.select("VALLAL");
    a.used().goTop();
    a.select("ORBEK");
  }
  ~Setup() {
    rt.areas().closeAll();
    fs::current_path("/");
    fs::remove_all(root);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void M30XmlOf5000Certificates(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    anyk::M30XMLPREP(s.rt);
    rt::WorkArea& w = s.rt.areas().used();
    // Walks ORBEK in record order and calls M30XML with each record current; M30XMLPREP runs once
    // before each walk.
    for (w.goTop(); !w.eof(); w.skip()) anyk::M30XML(s.rt);
  }
}

// The baseline: the same documents' bytes written to as many files.
void BaselineWriteSameBytes(benchmark::State& state) {
  Setup& s = setup();
  anyk::M30XMLPREP(s.rt);
  rt::WorkArea& w = s.rt.areas().used();
  // Runs the export once before timing, so the m30xml files exist to be copied.
  for (w.goTop(); !w.eof(); w.skip()) anyk::M30XML(s.rt);
  std::vector<std::pair<std::string, std::string>> docs;
  for (const auto& e : fs::directory_iterator("m30xml")) {
    std::ifstream f(e.path(), std::ios::binary);
    docs.emplace_back(e.path().filename().string(),
                      std::string(std::istreambuf_iterator<char>(f), {}));
  }
  // copy is a relative path, so it is created inside the temporary program directory.
  fs::create_directories("copy");
  for (auto _ : state)
    for (const auto& [name, bytes] : docs) std::ofstream("copy/" + name, std::ios::binary) << bytes;
}

BENCHMARK(BaselineWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(M30XmlOf5000Certificates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"*", "BaselineWriteSameBytes", 3}});
}
