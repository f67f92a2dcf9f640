// Performs the mode the command line selected.
#pragma once

#include <string_view>

#include "driver/args.h"

namespace tarnik::driver {

// The text of mode `info`, nine lines.
std::string_view infoText();

// Runs the mode. `translate` runs its steps in their fixed order: the
// syntax-tree outputs, the token-stream outputs, then at most one Prolog
// output. Errors are raised for the top-level handler; a step that ends the
// run itself raises ExitRequest.
void execCommand(const Args& args);

}  // namespace tarnik::driver
