// reveze21: the program. Sets up the runtime on the real terminal, installs
// the error handler and runs MAIN; the terminal is given back on every way
// out, and a fatal end gives exit code 1.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "anyk/anyk.h"
#include "calc/calc.h"
#include "entry/entry.h"
#include "filing/filing.h"
#include "print/print.h"
#include "runtime/runtime.h"
#include "runtime/term/terminal_curses.h"
#include "shell/shell.h"
#include "store/store.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  std::string note;
  std::shared_ptr<rt::CursesTerminal> term;
  {
    rt::Runtime rt;
    try {
      term = rt::CursesTerminal::attach(rt);
      toolkit::ERRORSYS(rt);
      toolkit::registerToolkitFunctions(rt);
      store::registerStoreFunctions(rt);
      calc::registerCalcFunctions(rt);
      entry::registerEntryFunctions(rt);
      anyk::registerAnykFunctions(rt);
      print::registerPrintFunctions(rt);
      filing::registerFilingFunctions(rt);
      shell::registerShellFunctions(rt);
      code = shell::MAIN(rt, args);
    } catch (const toolkit::FatalExit& e) {
      code = e.code();
      note = e.note();
    } catch (const rt::RtError& e) {
      code = 1;
      note = e.what();
    } catch (const std::exception& e) {
      code = 1;
      note = e.what();
    }
    if (term) term->restore();
  }
  if (!note.empty()) std::cerr << note << '\n';
  return code;
}
