// Output files that are either written completely or not left behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnik::support {

enum class OutputEncoding { Locale, Utf8 };

// Creates or truncates the file at `path` and writes `utf8Text` to it, in
// the locale's encoding or as UTF-8. The bytes are complete before the file
// is opened, so a text the locale cannot encode leaves the file untouched.
// Every write and the close are checked; on a failure the partly written
// file is removed (when `path` names a regular file) and IoError is thrown
// ("<path>: hPutStr: resource exhausted (No space left on device)").
void writeOutputFile(const std::string& path, std::string_view utf8Text, OutputEncoding encoding);
// The same for the text of `texts` joined by line feeds, written one after
// the other (a long text made in parts is not joined first).
void writeOutputLines(const std::string& path, const std::vector<std::string>& texts, OutputEncoding encoding);

// Writes the bytes to standard output or standard error (file descriptor 1
// or 2) and checks that they all arrived; IoError names "<stdout>" or
// "<stderr>".
void writeStandardStream(int fd, std::string_view bytes);

// Removes the file that writeOutputFile is writing at this moment, if any.
// Async-signal-safe: the interrupt handler calls it before ending the run.
void removeOutputInProgress() noexcept;

}  // namespace tarnik::support
