// The push-button reader of an entry field: the toolkit's, under the print
// layer's name that the print dialogs use.
#include "toolkit/button.h"
#include "print/print.h"

namespace print {

void NYOMOGOMB(rt::Runtime& rt, rt::Get& g, const std::function<void(rt::Runtime&)>& action) {
  toolkit::NYOMOGOMB(rt, g, action);
}

rt::GetReader NYOMOGOMB(std::function<void(rt::Runtime&)> action) {
  return toolkit::NYOMOGOMB(std::move(action));
}

}  // namespace print
