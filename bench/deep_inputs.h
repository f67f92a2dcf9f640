// Generated CSPM texts that are deep (one construct nested n times) or wide
// (n items in one chain, list, line or file). The scale tests run them small,
// the front-end benchmark runs them at full size and can write them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnik::bench {

struct DeepInput {
  const char* name;
  // The text for n levels or items.
  std::string (*make)(std::size_t n);
};

namespace deep_detail {

inline std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// open^n core close^n
inline std::string nest(std::string_view head, std::string_view open, std::string_view core, std::string_view close,
                        std::size_t n) {
  return std::string(head) + repeat(open, n) + std::string(core) + repeat(close, n) + "\n";
}

// head first sep^(n-1) tail
inline std::string chain(std::string_view head, std::string_view first, std::string_view sep, std::size_t n,
                         std::string_view tail = "\n") {
  std::string out = std::string(head) + std::string(first);
  out.reserve(out.size() + sep.size() * n + tail.size());
  for (std::size_t i = 1; i < n; ++i) out += sep;
  return out += tail;
}

}  // namespace deep_detail

// Every shape, in a fixed order.
inline const std::vector<DeepInput>& deepInputs() {
  using namespace deep_detail;
  static const std::vector<DeepInput> all = {
      {"parentheses", [](std::size_t n) { return nest("x = ", "(", "1", ")", n); }},
      {"sets", [](std::size_t n) { return nest("x = ", "{", "1", "}", n); }},
      {"sequences", [](std::size_t n) { return nest("x = ", "<", "1", ">", n); }},
      {"tuples", [](std::size_t n) { return nest("x = ", "(", "1", ", 2)", n); }},
      {"let", [](std::size_t n) { return nest("x = ", "let y = 1 within ", "y", "", n); }},
      {"if", [](std::size_t n) { return nest("x = ", "if true then ", "1", " else 2", n); }},
      {"lambda", [](std::size_t n) { return nest("x = ", "\\ y @ ", "y", "", n); }},
      {"negation", [](std::size_t n) { return nest("x = ", "- ", "1", "", n); }},
      // A prefix operator of the table does not repeat: "not not b" is no
      // expression, so each level is bracketed.
      {"not", [](std::size_t n) { return nest("x = ", "not (", "true", ")", n); }},
      {"prefix", [](std::size_t n) { return nest("channel a\nP = ", "a -> ", "STOP", "", n); }},
      {"external-choice", [](std::size_t n) { return chain("P = ", "STOP", " [] STOP", n); }},
      {"interleaving", [](std::size_t n) { return chain("P = ", "STOP", " ||| STOP", n); }},
      {"sequential", [](std::size_t n) { return chain("P = ", "SKIP", " ; SKIP", n); }},
      {"dots", [](std::size_t n) { return chain("channel a\nx = ", "a", ".a", n); }},
      {"plus", [](std::size_t n) { return chain("x = ", "1", " + 1", n); }},
      {"arguments", [](std::size_t n) { return chain("f(y) = y\nx = f(", "1", ", 1", n, ")\n"); }},
      {"long-line", [](std::size_t n) { return chain("x = {", "1", ", 1", n, "}\n"); }},
      // Up to 5000 prefixes (below the nesting bound) ending in one name of
      // 10n characters, which ends every prefix's node.
      {"long-name-end",
       [](std::size_t n) {
         return "channel a\nP = " + repeat("a -> ", std::min<std::size_t>(n, 5000)) + std::string(10 * n, 'X') + "\n";
       }},
      {"declarations",
       [](std::size_t n) {
         std::string out;
         out.reserve(n * 12);
         for (std::size_t i = 0; i < n; ++i) {
           out += 'x';
           out += std::to_string(i);
           out += " = ";
           out += static_cast<char>('0' + i % 10);
           out += '\n';
         }
         return out;
       }},
  };
  return all;
}

}  // namespace tarnik::bench
