// The print program: turns a finished print job (ESC/P or PCL, 852 or CWI
// text) into a PDF in Courier, or prints it on the system printer.
//   dosprint [/PDF] [/FILE] [/DEL] [/F'<font>'] [/PCL|/ESCP] [/852|/CWI] <job>
#include <iostream>
#include <string>
#include <vector>

#include "dosprint/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return dosprint::run(args, std::cerr);
}
