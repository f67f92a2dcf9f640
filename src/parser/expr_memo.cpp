#include "parser/expr_memo.h"

#include <memory>

namespace tarnik::parser {

namespace {
ExprMemo& memoOf(const TokenInput& in) {
  if (!in.grammarMemo) in.grammarMemo = std::make_shared<ExprMemo>();
  return *static_cast<ExprMemo*>(in.grammarMemo.get());
}
}  // namespace

ExprMemo& exprMemo(const St& s) { return memoOf(*s.in); }

void setExpressionShortcuts(const TokenInput& in, bool on) {
  ExprMemo& m = memoOf(in);
  m.enabled = on;
  m.gtCheck.clear();
  m.callArgsFailure.clear();
  m.sequences.clear();
  m.processes.reset();
}

}  // namespace tarnik::parser
