// The push-button reader of an entry field: the forms of data entry and the
// print dialogs both put a button among their fields.
#pragma once

#include <functional>

#include "runtime/runtime.h"
#include "runtime/ui/get.h"

namespace toolkit {

// The field and " Enter" in N/GR, one key, the field back in GR/N; Enter
// runs the action. The field's exit state is left as it was entered, so the
// read moves on the way it came.
void NYOMOGOMB(rt::Runtime& rt, rt::Get& g, const std::function<void(rt::Runtime&)>& action);
rt::GetReader NYOMOGOMB(std::function<void(rt::Runtime&)> action);

}  // namespace toolkit
