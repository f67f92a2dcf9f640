// The program's entry: command line, help and version requests, and the
// mode under the top-level handler.
#pragma once

namespace tarnik::driver {

// Returns the exit status: 0 after normal completion, 1 after a reported
// error or a malformed command line, or the status of an exit request.
int runProgram(int argc, char** argv);

}  // namespace tarnik::driver
