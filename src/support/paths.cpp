/*
 * Paths are worked on as lists of components: splitPath makes the list, joinPath turns it back
 * into text, and normalisePath and takeDirectory chain the two.
 */
#include "support/paths.h"

namespace tarnik::support {

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  // The root needs its own component because the loop drops empty parts: "/a//./b" gives "/", "a",
  // "b".
  if (isAbsolutePath(path)) parts.emplace_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = j + 1;
  }
  return parts;
}

std::string joinPath(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

std::string normalisePath(std::string_view path) { return joinPath(splitPath(path)); }

std::string takeDirectory(std::string_view path) {
  auto parts = splitPath(path);
  // The root counts too: "/a" gives "/", but "/" gives "".
  if (!parts.empty()) parts.pop_back();
  return joinPath(parts);
}

}  // namespace tarnik::support
