/*
 * Turns a tree value, token, position or location into text by one recursive walk. The macro-made
 * recordNotation overloads call show, which hands an empty string to a Printer; put picks its
 * branch from the static type and calls itself for the parts. Alternatives go through putAlt,
 * which reads names and fields from their descriptions, while the lexer's structs are spelled out
 * by hand. The arg flag goes down with the walk and tells each value whether it may need
 * parentheses.
 */
#include "syntax/record_notation.h"

#include <tuple>
#include <type_traits>

#include "support/string_literal.h"
#include "syntax/walk.h"

namespace tarnik::syntax {

namespace {

// Writes one value; `arg` is true where the value stands as a positional
// argument of an alternative.
struct Printer {
  std::string& out;

  // The digits already carry the "-"; the sign is passed separately because mpz_class and the
  // built-in integers test it differently. As an argument -5 becomes (-5), while 5 stays 5.
  void number(const std::string& digits, bool negative, bool arg) {
    if (negative && arg) out += '(';
    out += digits;
    if (negative && arg) out += ')';
  }

  void openRecord(std::string_view name, bool arg) {
    if (arg) out += '(';
    out += name;
    out += " {";
  }
  void label(std::string_view name, bool first) {
    if (!first) out += ", ";
    out += name;
    out += " = ";
  }
  void closeRecord(bool arg) {
    out += '}';
    if (arg) out += ')';
  }

  template <class V>
  void put(const V& v, bool arg) {
    // This test must come before the integral one: bool is an integral type too and would be
    // written as 1 or 0.
    if constexpr (std::is_same_v<V, bool>) {
      out += v ? "True" : "False";
    } else if constexpr (std::is_enum_v<V>) {
      if constexpr (std::is_same_v<V, lexer::PrimToken>)
        out += lexer::primTokenName(v);
      else
        out += conName(v);
    } else if constexpr (std::is_integral_v<V>) {
      number(std::to_string(v), v < 0, arg);
    } else if constexpr (std::is_same_v<V, mpz_class>) {
      number(v.get_str(), sgn(v) < 0, arg);
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
      support::appendStringLiteral(out, v);
    } else if constexpr (std::is_same_v<V, lexer::TokenId>) {
      openRecord("TokenId", arg);
      label("unTokenId", true);
      put(v.unTokenId, false);
      closeRecord(arg);
    } else if constexpr (std::is_same_v<V, lexer::AlexPosn>) {
      openRecord("AlexPn", arg);
      label("alexPos", true);
      put(v.alexPos, false);
      label("alexLine", false);
      put(v.alexLine, false);
      label("alexCol", false);
      put(v.alexCol, false);
      closeRecord(arg);
    } else if constexpr (std::is_same_v<V, lexer::Token>) {
      openRecord("Token", arg);
      label("tokenId", true);
      put(v.tokenId, false);
      label("tokenStart", false);
      put(v.tokenStart, false);
      label("tokenLen", false);
      put(v.tokenLen, false);
      label("tokenClass", false);
      put(v.tokenClass, false);
      label("tokenString", false);
      put(v.tokenString.view(), false);
      closeRecord(arg);
    } else if constexpr (std::is_same_v<V, lexer::LexError>) {
      openRecord("LexError", arg);
      label("lexEPos", true);
      put(v.lexEPos, false);
      label("lexEMsg", false);
      put(v.lexEMsg, false);
      closeRecord(arg);
    } else if constexpr (IsBox<V>::value) {
      // A box leaves no trace in the text: its content is written in its place, at the same level.
      put(*v, arg);
    } else if constexpr (SumType<V>) {
      std::visit([&](const auto& a) { put(a, arg); }, v.alt);
    } else if constexpr (AltType<V>) {
      putAlt(v, arg);
    } else if constexpr (IsVector<V>::value) {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        // Brackets and commas already set the elements apart, so a negative one needs no
        // parentheses: [-1,2].
        put(e, false);
      }
      out += ']';
    } else if constexpr (IsOptional<V>::value) {
      if (!v) {
        out += "Nothing";
        return;
      }
      if (arg) out += '(';
      out += "Just ";
      // The content is an argument of Just even where the optional itself is not: -3 gives Just
      // (-3) at top level and (Just (-3)) as an argument.
      put(*v, true);
      if (arg) out += ')';
    } else if constexpr (IsPair<V>::value) {
      out += '(';
      put(v.first, false);
      out += ',';
      put(v.second, false);
      out += ')';
    } else if constexpr (IsMap<V>::value) {
      if (arg) out += '(';
      out += "fromList [";
      bool first = true;
      for (const auto& [key, value] : v) {
        if (!first) out += ',';
        first = false;
        out += '(';
        put(key, false);
        out += ',';
        put(value, false);
        out += ')';
      }
      out += ']';
      if (arg) out += ')';
    } else {
      // The condition depends on V, so compilation fails only when a type without a branch above
      // really gets here.
      static_assert(sizeof(V) == 0, "no record notation for this type");
    }
  }

  template <class V>
  void putAlt(const V& v, bool arg) {
    auto fs = v.fields();
    constexpr std::size_t n = std::tuple_size_v<decltype(fs)>;
    // Tested before kIsRecord, so even a record without fields is written as its bare name, with
    // no braces.
    if constexpr (n == 0) {
      out += V::kName;
    } else if constexpr (V::kIsRecord) {
      openRecord(V::kName, arg);
      // The comma fold below runs left to right, so this index keeps each name beside its own
      // field.
      std::size_t i = 0;
      std::apply(
          [&](const auto&... f) {
            ((label(V::kFieldNames[i], i == 0), put(f, false), ++i), ...);
          },
          fs);
      closeRecord(arg);
    } else {
      if (arg) out += '(';
      out += V::kName;
      std::apply(
          [&](const auto&... f) {
            ((out += ' ', put(f, true)), ...);
          },
          fs);
      if (arg) out += ')';
    }
  }
};

template <class V>
std::string show(const V& v) {
  std::string out;
  Printer{out}.put(v, false);
  return out;
}

}  // namespace

#define TK_DEFINE_RECORD_NOTATION(T) \
  std::string recordNotation(const T& v) { return show(v); }
TK_RECORD_NOTATION_TYPES(TK_DEFINE_RECORD_NOTATION)
#undef TK_DEFINE_RECORD_NOTATION

std::string recordNotation(std::string_view text) { return support::stringLiteral(text); }

// Labels and values are pasted in unchanged, so a value must arrive finished. Name P with a = 1
// and b = [2] gives P {a = 1, b = [2]}; with no fields it gives P {}.
std::string recordText(std::string_view name, std::initializer_list<RecordField> fields) {
  std::string out(name);
  out += " {";
  bool first = true;
  for (const RecordField& f : fields) {
    if (!first) out += ", ";
    first = false;
    out += f.label;
    out += " = ";
    out += f.value;
  }
  out += '}';
  return out;
}

}  // namespace tarnik::syntax
