// Declarations with their type definitions and constructors, and the five
// assertion forms.
#include <string>

#include "pretty/printer.h"

namespace tarnik::pretty::detail {

using namespace syntax;

namespace {

// The formula between double quotes, so that it reads back as the same
// text: a backslash doubled, a double quote (which would end the literal)
// as its numeric escape, followed by "\&" where a digit follows.
std::string formulaLiteral(const std::string& formula) {
  // Worked example: the five characters a"1\b come out as "a\34\&1\\b", with the outer quotes part
  // of the result. An empty formula gives just the two quotes.
  std::string out = "\"";
  for (std::size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\34";
      // The escape is a run of decimal digits, so a digit right after it would be read as part of
      // the number: a quote followed by 1 would become \341. The test looks at the next input
      // character and is skipped when the quote is the last one.
      if (i + 1 < formula.size() && formula[i + 1] >= '0' && formula[i + 1] <= '9') out += "\\&";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// One parameter group: the patterns punctuated by "," without spaces, in
// parentheses.
void parameters(Row& r, const std::vector<LPattern>& pats) {
  // The parentheses do not depend on the size of the group, so an empty one still shows them.
  r.text(Join::Beside, "(");
  punctuated(r, Join::Beside, ",", Join::Beside, pats);
  r.text(Join::Beside, ")");
}

// Writes one equation, name included, so a function of several clauses repeats its name on each
// line. A FunClause may carry several groups, as in f(x,y)(z) = e, while a FunCaseI has exactly
// one.
void clause(Row& r, const LIdent& name, const FunCase& c) {
  r.add(Join::Beside, name);
  if (const auto* f = std::get_if<FunClause>(&c.alt)) {
    for (const std::vector<LPattern>& group : f->params) parameters(r, group);
    r.text(Join::Space, "=").add(Join::Space, f->body);
  } else {
    const auto& i = std::get<FunCaseI>(c.alt);
    parameters(r, i.params);
    r.text(Join::Space, "=").add(Join::Space, i.body);
  }
}

// The clauses one per line.
void function(Row& r, const FunBind& f) {
  // A single clause goes straight into the caller's row; only several clauses need a block of
  // their own.
  if (f.cases.size() == 1) return clause(r, f.name, f.cases.front());
  Doc v;
  for (const FunCase& c : f.cases) {
    Doc line;
    // The row writes into line, so it must not be used once line has been moved into the stack.
    Row row(line, Join::Beside);
    clause(row, f.name, c);
    v.appendAbove(std::move(line));
  }
  r.doc(Join::Beside, std::move(v));
}

void names(Row& r, Join j, const std::vector<LIdent>& ns) { commaList(r, j, ns); }

}  // namespace

void print(Row& r, const NATuples& t) {
  if (const auto* tuple = std::get_if<TypeTuple>(&t.alt)) {
    r.text(Join::Beside, "(");
    punctuated(r, Join::Beside, ",", Join::Beside, tuple->elems);
    r.text(Join::Beside, ")");
  } else {
    // Anything but a tuple is a bare expression and gets no parentheses here.
    r.add(Join::Beside, std::get<SingleValue>(t.alt).exp);
  }
}

void print(Row& r, const TypeDef& t) { punctuated(r, Join::Beside, ".", Join::Beside, t.components); }

void print(Row& r, const Constructor& c) {
  r.add(Join::Beside, c.name);
  // Without field types the name stands alone, with no trailing dot.
  if (c.fieldTypes) r.text(Join::Beside, ".").add(Join::Beside, *c.fieldTypes);
}

// The branches are chosen at compile time by the alternative's type, and the static_assert in the
// last one stops the build if a new kind of declaration is added without a layout.
void print(Row& r, const Decl& d) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PatBind>) {
          r.add(Join::Beside, a.pat).text(Join::Space, "=").add(Join::Space, a.exp);
        } else if constexpr (std::is_same_v<A, FunBind>) {
          function(r, a);
        } else if constexpr (std::is_same_v<A, Assert>) {
          r.text(Join::Beside, "assert").add(Join::Space, a.assertion);
        } else if constexpr (std::is_same_v<A, Transparent>) {
          r.text(Join::Beside, "transparent");
          names(r, Join::Space, a.names);
        } else if constexpr (std::is_same_v<A, SubType>) {
          // The constructors stacked, each under the first.
          r.text(Join::Beside, "subtype").add(Join::Space, a.name).text(Join::Space, "=");
          Doc v;
          for (std::size_t i = 0; i < a.constructors.size(); ++i) {
            Doc c = docOf(a.constructors[i]);
            // The bar joins the constructor's own text before stacking, so it ends that line: A, B
            // and C give "A |", "B |" and "C".
            if (i + 1 < a.constructors.size()) c.append(" |");
            v.appendAbove(std::move(c));
          }
          r.doc(Join::Space, std::move(v));
        } else if constexpr (std::is_same_v<A, DataType>) {
          r.text(Join::Beside, "datatype").add(Join::Space, a.name).text(Join::Space, "=");
          // Unlike subtype, the constructors stay in one row. The separator carries its own
          // leading blank, giving A | B.
          punctuated(r, Join::Space, " |", Join::Space, a.constructors);
        } else if constexpr (std::is_same_v<A, NameType>) {
          r.text(Join::Beside, "nametype").add(Join::Space, a.name).text(Join::Space, "=").add(Join::Space, a.type);
        } else if constexpr (std::is_same_v<A, Channel>) {
          r.text(Join::Beside, "channel");
          names(r, Join::Space, a.names);
          if (a.type) r.text(Join::Space, ":").add(Join::Space, *a.type);
        } else {
          static_assert(std::is_same_v<A, Print>);
          r.text(Join::Beside, "print").add(Join::Space, a.exp);
        }
      },
      d.alt);
}

// Gives let expressions each declaration as a separate document, which they can extend and stack.
Doc declDoc(const Decl& d) { return docOf(d); }

void print(Row& r, const AssertDecl& assertion) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, AssertBool>) {
          r.add(Join::Beside, a.exp);
        } else {
          if (a.negated) r.text(Join::Beside, "not");
          // The form is built as a group, so "not" is followed by the whole assertion as one unit.
          r.group(Join::Space, [&a](Row& form) {
            if constexpr (std::is_same_v<A, AssertRefine>) {
              form.add(Join::Beside, a.spec).add(Join::Space, a.op).add(Join::Space, a.impl);
            } else if constexpr (std::is_same_v<A, AssertLTLCTL>) {
              form.add(Join::Beside, a.proc).text(Join::Space, "|=").add(Join::Space, a.formulaType);
              // The formula is raw text rather than a syntax node, so it must be quoted and
              // escaped here.
              form.text(Join::Space, formulaLiteral(a.formula));
            } else if constexpr (std::is_same_v<A, AssertTauPrio>) {
              form.add(Join::Beside, a.spec).add(Join::Space, a.op).add(Join::Space, a.impl);
              form.text(Join::Space, ":[tau priority over]:").add(Join::Space, a.tauSet);
            } else {
              static_assert(std::is_same_v<A, AssertModelCheck>);
              form.add(Join::Beside, a.proc).text(Join::Space, ":[").add(Join::Space, a.model);
              // The extension is optional and sits inside the brackets, after the model.
              if (a.ext) form.add(Join::Space, *a.ext);
              form.text(Join::Space, "]");
            }
          });
        }
      },
      assertion.alt);
}

}  // namespace tarnik::pretty::detail
