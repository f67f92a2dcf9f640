// The printer's own parts: a horizontal composition written part by part
// into one growing document, and the printing rule of every type, which
// adds that type's parts to such a composition.
//
// A rule writes its parts straight into the document it stands in instead
// of building a document of its own that is then put beside the rest: that
// way a line is written once, however deeply its parts are nested, and
// only the multi-line forms (let, if, function clauses, subtypes, the
// module) build documents of their own.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "support/document.h"
#include "syntax/ast.h"

namespace tarnik::pretty::detail {

using support::Doc;
using support::above;
using support::nest;
using support::text;

// How a part joins what stands before it: beside, or beside with a space.
enum class Join : bool { Beside, Space };

// One horizontal composition of parts, each joined to the part before it,
// written into `out` as the parts come; the result is the same as that of
// building the composition on its own and then joining it to `out` with
// `at`. An empty part vanishes together with its join; so the first part
// that is not empty joins with `at`, and every later one with its own.
class Row {
 public:
  Row(Doc& out, Join at) : out_(out), at_(at) {}
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // A text (a line, even when it has no characters).
  Row& text(Join j, std::string_view s) {
    if (joinFor(j) == Join::Space && !out_.isEmpty()) out_.append(" ");
    out_.append(s);
    any_ = true;
    return *this;
  }
  // A document of its own.
  Row& doc(Join j, Doc d) {
    if (d.isEmpty()) return *this;
    if (joinFor(j) == Join::Space) {
      out_.appendBesideSpace(std::move(d));
    } else {
      out_.appendBeside(std::move(d));
    }
    any_ = true;
    return *this;
  }
  // A composition of its own, whose parts f adds to the row it is given.
  template <class F>
  Row& group(Join j, F&& f) {
    Row g(out_, joinFor(j));
    f(g);
    any_ = any_ || g.any_;
    return *this;
  }
  // A value by its printing rule.
  template <class T>
  Row& add(Join j, const T& x);

  bool any() const { return any_; }

 private:
  Join joinFor(Join own) const { return any_ ? own : at_; }

  Doc& out_;
  Join at_;
  bool any_ = false;
};

// The printing rules: each adds the parts of its value to the row, which
// is the value's own composition.
void print(Row& r, const syntax::Ident& i);
void print(Row& r, const syntax::Const& c);
void print(Row& r, const syntax::BuiltIn& b);
void print(Row& r, const syntax::RefineOp& op);
void print(Row& r, const syntax::TauRefineOp& op);
void print(Row& r, const syntax::FormulaType& f);
void print(Row& r, const syntax::FDRModels& m);
void print(Row& r, const syntax::FdrExt& e);
void print(Row& r, const mpz_class& n);
void print(Row& r, const syntax::Pattern& p);
void print(Row& r, const syntax::Exp& e);
void print(Row& r, const syntax::Range& range);
void print(Row& r, const syntax::CommField& f);
void print(Row& r, const syntax::Link& l);
void print(Row& r, const syntax::LinkList& l);
void print(Row& r, const syntax::Rename& rn);
void print(Row& r, const syntax::Decl& d);
void print(Row& r, const syntax::AssertDecl& a);
void print(Row& r, const syntax::TypeDef& t);
void print(Row& r, const syntax::NATuples& t);
void print(Row& r, const syntax::Constructor& c);

// A labelled node prints as its payload.
template <class T>
void print(Row& r, const syntax::Labeled<T>& l) {
  print(r, l.unLabel());
}

template <class T>
Row& Row::add(Join j, const T& x) {
  return group(j, [&x](Row& g) { print(g, x); });
}

// The items, each printed by `each` and followed by `sep` but the last,
// joined to one another with `between`: hsep (Space) or hcat (Beside) of
// the punctuated list. An empty list adds nothing.
template <class T, class Each>
void punctuated(Row& r, Join j, std::string_view sep, Join between, const std::vector<T>& items, Each&& each) {
  r.group(j, [&](Row& list) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      list.group(between, [&](Row& item) {
        each(item, items[i]);
        if (i + 1 < items.size()) item.text(Join::Beside, sep);
      });
    }
  });
}

// The items by their printing rule, punctuated by `sep`, with spaces or
// without.
template <class T>
void punctuated(Row& r, Join j, std::string_view sep, Join between, const std::vector<T>& items) {
  punctuated(r, j, sep, between, items, [](Row& item, const T& x) { print(item, x); });
}

// The comma list: items punctuated by ",", with spaces.
template <class T>
void commaList(Row& r, Join j, const std::vector<T>& items) {
  punctuated(r, j, ",", Join::Space, items);
}

// The comma list after `open` and before `close`, each joined to the one
// before with `j`.
template <class T>
void bracketedList(Row& r, std::string_view open, Join j, const std::vector<T>& items, std::string_view close) {
  r.text(Join::Beside, open);
  commaList(r, j, items);
  r.text(j, close);
}

// The document of a value by its printing rule.
template <class T>
Doc docOf(const T& x) {
  Doc d;
  Row r(d, Join::Beside);
  print(r, x);
  return d;
}

// The generators and guards, each in the comprehension form (p <- e) or
// the replicator form (p : e), punctuated by ",", with spaces.
void generators(Row& r, Join j, bool replicatorForm, const std::vector<syntax::LCompGen>& gens);
void compGen(Row& r, bool replicatorForm, const syntax::CompGen& g);

// A declaration's document, for the lists of let and of the module.
Doc declDoc(const syntax::Decl& d);

}  // namespace tarnik::pretty::detail
