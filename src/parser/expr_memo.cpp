/*
 * Creates a parse's memo on first use and returns the same one afterwards, shares one text per
 * identifier spelling, and drops kept readings when the shortcuts are switched.
 */
#include "parser/expr_memo.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tarnik::parser {

namespace {
ExprMemo& memoOf(const TokenInput& in) {
  if (!in.grammarMemo) in.grammarMemo = std::make_shared<ExprMemo>();
  // The pointer is untyped, so the cast holds only while grammarMemo stores nothing but an
  // ExprMemo.
  return *static_cast<ExprMemo*>(in.grammarMemo.get());
}
}  // namespace

ExprMemo& exprMemo(const St& s) { return memoOf(*s.in); }

syntax::Box<std::string> SpellingTable::spelling(std::string_view text) {
  // At most half full, so every probe meets a free slot; 512 texts in 1024 slots grow it to 2048,
  // a power of two as the mask needs.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(1024, 2 * slots_.size())));
    for (Slot& o : old) {
      if (!o.text) continue;
      std::size_t i = o.hash & (slots_.size() - 1);
      while (slots_[i].text) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = std::move(o);
    }
  }
  const std::uint64_t hash = std::hash<std::string_view>{}(text);
  std::size_t i = hash & (slots_.size() - 1);
  for (; slots_[i].text; i = (i + 1) & (slots_.size() - 1))
    if (slots_[i].hash == hash && **slots_[i].text == text) return *slots_[i].text;
  slots_[i] = Slot{hash, syntax::Box<std::string>(std::string(text))};
  ++used_;
  return *slots_[i].text;
}

void setExpressionShortcuts(const TokenInput& in, bool on) {
  ExprMemo& m = memoOf(in);
  m.enabled = on;
  m.gtCheck.clear();
  m.callArgsFailure.clear();
  m.sequences.clear();
  // The spellings stay, as they do not depend on the mode.
  m.processes.reset();
}

}  // namespace tarnik::parser
