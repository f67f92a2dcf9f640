// Textual path operations for include resolution; nothing here touches the
// file system, and ".." is never cancelled against a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnik::support {

bool isAbsolutePath(std::string_view path);  // begins with "/"

// Components with repeated separators collapsed and "." dropped; ".." kept.
// An absolute path starts with the component "/".
std::vector<std::string> splitPath(std::string_view path);

// Joins components with one "/" between them; the root adds no second one.
std::string joinPath(const std::vector<std::string>& components);

std::string normalisePath(std::string_view path);  // joinPath(splitPath(path))

// All components but the last, joined ("" when there is none).
std::string takeDirectory(std::string_view path);

}  // namespace tarnik::support
