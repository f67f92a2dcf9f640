// Per-parse memo tables of the expression grammar, and the switch between
// the shortcuts of the grammar and its reading as written.
//
// Read naively, the grammar re-reads the same text many times: the ">"
// look-ahead reads the rest of the expression after every ">", nested
// look-aheads multiply, a malformed argument group is read again by the
// application postfix after the call alternative gave it back, and a
// sequence read twice reads the sequences inside it twice each. The outcome
// of these readings depends only on the token position and on how many more
// ">" operators the bound of an enclosing sequence still admits (the
// headroom): the counter is only ever compared with the bound, a second
// reading restarts it relative to itself, and node ids, lastTok and
// forgetSrcLoc shape only the nodes that such a reading throws away. Error
// positions name tokens, not states. So the outcome is kept by (position,
// headroom) and reused.
//
// The tables live with the parse's TokenInput, not in PState: a failed
// alternative restores the state, and an entry must outlive that.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// How many more ">" the bound admits at s, or kNoBound without a bound.
inline constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::min();
inline std::int64_t gtHeadroom(const PState& u) { return u.gtLimit ? *u.gtLimit - u.gtCounter : kNoBound; }

struct MemoKey {
  std::uint32_t idx = 0;
  std::int64_t headroom = kNoBound;
  bool operator==(const MemoKey&) const = default;
};
inline MemoKey memoKey(const St& s) { return MemoKey{s.idx, gtHeadroom(s.u)}; }

struct MemoKeyHash {
  std::size_t operator()(const MemoKey& k) const noexcept {
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(k.headroom) * 0x9E3779B97F4A7C15ull) ^ k.idx);
  }
};

// A reply without its value and state.
struct MemoOutcome {
  bool consumed = false;
  bool ok = false;
  Error err;
};

// A sequence read from a state with these counters.
struct SequenceReading {
  std::int64_t nodeIdSupply = 0;
  std::int64_t gtCounter = 0;
  Reply<syntax::LExp> reply;
};

// The texts of identifier spellings, one per spelling: an open-addressing
// table, since every identifier read (and read again after backtracking)
// looks its spelling up.
class SpellingTable {
 public:
  syntax::Box<std::string> spelling(std::string_view text);

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::optional<syntax::Box<std::string>> text;
  };
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

struct ExprMemo {
  // Off: every production is read as written, without memo tables, gates or
  // dispatch on the next token: the reference the tests compare with.
  bool enabled = true;
  // gtCheck by the state right after the ">".
  std::unordered_map<MemoKey, MemoOutcome, MemoKeyHash> gtCheck;
  // Failures of parseCallArgs by the state before the "(".
  std::unordered_map<MemoKey, Error, MemoKeyHash> callArgsFailure;
  // Sequences by the state before the "<".
  std::unordered_map<MemoKey, SequenceReading, MemoKeyHash> sequences;
  // The process operators' own table (parser/processes.cpp), held here so
  // that it lives exactly as long as the parse.
  std::shared_ptr<void> processes;
  // One text per identifier spelling, which the identifiers of that
  // spelling share.
  SpellingTable spellings;
};

// The memo tables of the parse s belongs to.
ExprMemo& exprMemo(const St& s);

// Whether the shortcuts are on for the parse s belongs to.
inline bool shortcutsOn(const St& s) { return exprMemo(s).enabled; }

// Reads every later parse over `in` with the shortcuts or as written; for
// tests that compare the two.
void setExpressionShortcuts(const TokenInput& in, bool on);

}  // namespace tarnik::parser
