// A print compared with the tree it was printed from. The printer writes
// the operand of # in parentheses, so #s reads back as #(s): a Parens
// directly around that operand is left out of the comparison.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "syntax/walk.h"

namespace tarnik::test_support {

inline std::vector<syntax::LDecl> withoutParensUnderHash(std::vector<syntax::LDecl> decls) {
  return syntax::rewriteBottomUp<syntax::Exp>(std::move(decls), [](const syntax::Exp& e) -> std::optional<syntax::Exp> {
    const auto* f = std::get_if<syntax::Fun1>(&e.alt);
    if (f == nullptr) return std::nullopt;
    const auto* p = std::get_if<syntax::Parens>(&f->operand.unLabel().alt);
    if (p == nullptr) return std::nullopt;
    return syntax::Exp{syntax::Fun1{f->op, p->inner}};
  });
}

}  // namespace tarnik::test_support
