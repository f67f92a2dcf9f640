#include "pretty/pretty.h"

#include "pretty/printer.h"

namespace tarnik::pretty {

using namespace syntax;
using detail::docOf;

Doc pPrint(const Decl& d) { return docOf(d); }
Doc pPrint(const AssertDecl& a) { return docOf(a); }
Doc pPrint(const Exp& e) { return docOf(e); }
Doc pPrint(const Pattern& p) { return docOf(p); }
Doc pPrint(const Range& r) { return docOf(r); }
Doc pPrint(const CommField& f) { return docOf(f); }
Doc pPrint(const Link& l) { return docOf(l); }
Doc pPrint(const LinkList& l) { return docOf(l); }
Doc pPrint(const Rename& r) { return docOf(r); }
Doc pPrint(const BuiltIn& b) { return docOf(b); }
Doc pPrint(const Const& c) { return docOf(c); }
Doc pPrint(const RefineOp& op) { return docOf(op); }
Doc pPrint(const TauRefineOp& op) { return docOf(op); }
Doc pPrint(const FormulaType& f) { return docOf(f); }
Doc pPrint(const FDRModels& m) { return docOf(m); }
Doc pPrint(const FdrExt& e) { return docOf(e); }

Doc moduleDoc(const std::vector<LDecl>& moduleDecls) {
  Doc m;
  for (const LDecl& d : moduleDecls) m.appendAbove(detail::declDoc(d.unLabel()));
  return m;
}

Doc pPrintCompGen(bool replicatorForm, const LCompGen& g) {
  Doc d;
  detail::Row r(d, detail::Join::Beside);
  detail::compGen(r, replicatorForm, g.unLabel());
  return d;
}

Doc separateGen(bool replicatorForm, const std::vector<LCompGen>& gens) {
  Doc d;
  detail::Row r(d, detail::Join::Beside);
  detail::generators(r, detail::Join::Beside, replicatorForm, gens);
  return d;
}

}  // namespace tarnik::pretty
