// The parsed command line: one value per mode, built once and never changed.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace tarnik::driver {

// `tarnik info`, the default mode.
struct Info {
  bool verbose = false;  // accepted, never read
};

// `tarnik translate FILE [options]`.
struct Translate {
  std::string src;
  bool rename = false;
  std::optional<std::string> xmlOut;
  std::optional<std::string> prettyOut;
  std::optional<std::string> addUnicode;
  std::optional<std::string> removeUnicode;
  std::optional<std::string> prologOut;
  std::optional<std::string> prologOutNormalised;
  std::optional<std::string> expressionToPrologTerm;
  std::optional<std::string> declarationToPrologTerm;
};

using Args = std::variant<Info, Translate>;

// Version numbers of the build, shown by the info text and the version requests.
inline constexpr const char* kProgramVersion = "0.1.0.0";
inline constexpr const char* kFrontEndVersion = "0.11.0.1";
inline constexpr const char* kTranslationVersion = "0.6.1.1";

}  // namespace tarnik::driver
