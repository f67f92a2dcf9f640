// Internal inconsistencies end the run with a fixed message; the driver
// reports them as an unexpected error call.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnik::support {

struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& msg) : std::runtime_error(msg) {}
};

[[noreturn]] inline void fatalError(const std::string& msg) { throw FatalError(msg); }

}  // namespace tarnik::support
