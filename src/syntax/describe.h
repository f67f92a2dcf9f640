// One description per tree type, written once beside its fields: the
// constructor name, whether it is a record, the field names and the fields in
// order. The generic walks (syntax/walk.h), the record notation and the XML
// writer read these descriptions; nothing else spells out the tree.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tarnik::syntax::detail {

// Counts the comma-separated names of a stringised macro argument list.
constexpr std::size_t countNames(std::string_view s) {
  if (s.find_first_not_of(' ') == std::string_view::npos) return 0;
  std::size_t n = 1;
  for (char c : s) n += (c == ',');
  return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> splitNames(std::string_view s) {
  std::array<std::string_view, N> out{};
  std::size_t at = 0;
  for (std::size_t k = 0; k < N; ++k) {
    std::size_t end = s.find(',', at);
    if (end == std::string_view::npos) end = s.size();
    std::string_view part = s.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    out[k] = part;
    at = end + 1;
  }
  return out;
}

template <class A, class Variant>
struct IsAlternativeOf : std::false_type {};
template <class A, template <class...> class Variant, class... Ts>
struct IsAlternativeOf<A, Variant<Ts...>> : std::bool_constant<(std::is_same_v<A, Ts> || ...)> {};

}  // namespace tarnik::syntax::detail

// Inside an alternative or record struct: its description and its
// comparisons (fields in declaration order).
#define TK_DESCRIBE(Self, nameText, isRecord, ...)                                  \
  static constexpr std::string_view kName = nameText;                               \
  static constexpr bool kIsRecord = isRecord;                                       \
  static constexpr auto kFieldNames =                                               \
      ::tarnik::syntax::detail::splitNames<::tarnik::syntax::detail::countNames(    \
          #__VA_ARGS__)>(#__VA_ARGS__);                                             \
  template <int = 0> /* instantiated only where a walk asks */                      \
  auto fields() const {                                                             \
    return std::tie(__VA_ARGS__);                                                   \
  }                                                                                 \
  template <int = 0>                                                                \
  auto fields() {                                                                   \
    return std::tie(__VA_ARGS__);                                                   \
  }                                                                                 \
  std::strong_ordering operator<=>(const Self&) const = default;                    \
  bool operator==(const Self&) const = default;

// An alternative with positional fields (or none), named as its struct.
#define TK_ALT(Self, ...) TK_DESCRIBE(Self, #Self, false, __VA_ARGS__)
// The same where the constructor name cannot be the C++ name.
#define TK_ALT_AS(Self, nameText, ...) TK_DESCRIBE(Self, nameText, false, __VA_ARGS__)
// A record: written with its field names in record notation.
#define TK_RECORD(Self, ...) TK_DESCRIBE(Self, #Self, true, __VA_ARGS__)
#define TK_RECORD_AS(Self, nameText, ...) TK_DESCRIBE(Self, nameText, true, __VA_ARGS__)

// Inside a sum struct whose only member is `std::variant<...> alt`: the
// marker the walks look for, a converting constructor from any alternative,
// copying, and comparisons (alternative first, then its fields). Only the
// alternatives themselves convert, never values that merely could build one.
// The copying and comparing members are defined once, in a .cpp file, with
// TK_SUM_DEFINITIONS, so that users of the tree do not instantiate them.
#define TK_SUM(Self)                                                                \
  static constexpr bool kIsSum = true;                                              \
  Self();                                                                           \
  template <class A>                                                                \
    requires ::tarnik::syntax::detail::IsAlternativeOf<std::remove_cvref_t<A>,      \
                                                       decltype(alt)>::value        \
  Self(A&& a) : alt(std::forward<A>(a)) {}                                          \
  Self(const Self&);                                                                \
  Self(Self&&) noexcept;                                                            \
  Self& operator=(const Self&);                                                     \
  Self& operator=(Self&&) noexcept;                                                 \
  ~Self();                                                                          \
  std::strong_ordering operator<=>(const Self&) const;                              \
  bool operator==(const Self&) const;

// The same for a small sum of plain values (SrcLoc): everything stays in
// the class, so the sum is trivially copyable.
#define TK_SMALL_SUM(Self)                                                          \
  static constexpr bool kIsSum = true;                                              \
  Self() = default;                                                                 \
  template <class A>                                                                \
    requires ::tarnik::syntax::detail::IsAlternativeOf<std::remove_cvref_t<A>,      \
                                                       decltype(alt)>::value        \
  Self(A&& a) : alt(std::forward<A>(a)) {}                                          \
  std::strong_ordering operator<=>(const Self&) const = default;                    \
  bool operator==(const Self&) const = default;

#define TK_SUM_DEFINITIONS(Self)                                                    \
  Self::Self() = default;                                                           \
  Self::Self(const Self&) = default;                                                \
  Self::Self(Self&&) noexcept = default;                                            \
  Self& Self::operator=(const Self&) = default;                                     \
  Self& Self::operator=(Self&&) noexcept = default;                                 \
  Self::~Self() = default;                                                          \
  std::strong_ordering Self::operator<=>(const Self&) const = default;              \
  bool Self::operator==(const Self&) const = default;

// An enumeration of nullary alternatives with its constructor names.
#define TK_ENUM(Name, ...)                                                          \
  enum class Name : std::uint8_t { __VA_ARGS__ };                                   \
  inline constexpr auto k##Name##Names =                                            \
      ::tarnik::syntax::detail::splitNames<::tarnik::syntax::detail::countNames(    \
          #__VA_ARGS__)>(#__VA_ARGS__);                                             \
  constexpr std::string_view conName(Name v) {                                      \
    return k##Name##Names[static_cast<std::size_t>(v)];                             \
  }
