/*
 * Constructs the runtime's subsystems, registers the built-in, expression, terminal, entry, device
 * and table functions, and makes the work areas the default field scope; destruction clears the
 * extensions before closing the work areas.
 */
#include "runtime/runtime.h"

#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"

#include "runtime/lang/builtins.h"
#include "runtime/lang/expr.h"
#include "runtime/table/workarea.h"
#include "runtime/term/terminal_functions.h"
#include "runtime/ui/get.h"
#include "runtime/ui/menu.h"

namespace rt {

// Members are built in declaration order, so the keyboard, device and entry system receive *this
// while later members such as the work areas do not yet exist.
Runtime::Runtime()
    : memvars_(std::make_unique<Memvars>()),
      screen_(std::make_unique<Screen>()),
      keyboard_(std::make_unique<Keyboard>(*this)),
      device_(std::make_unique<Device>(*this)),
      gets_(std::make_unique<GetSystem>(*this)),
      menus_(std::make_unique<MenuState>()),
      paths_(platform::PathMap::fromEnvironment()),
      areas_(std::make_unique<WorkAreas>(*this)) {
  registerBuiltins(functions_);
  registerExprFunctions(*this);
  registerTerminalFunctions(functions_);
  registerGetFunctions(functions_);
  registerDeviceFunctions(functions_);
  // The work areas answer field lookups until setFieldScope installs another scope.
  fieldScope_ = areas_.get();
  registerTableFunctions(*this);
}

Runtime::~Runtime() {
  // The layers above go first, then the tables close (and write their last
  // record) while the rest still stands.
  extensions_.clear();
  areas_.reset();
}

}  // namespace rt
