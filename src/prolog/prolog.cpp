#include "prolog/prolog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "prolog/translator.h"
#include "support/big_stack.h"

namespace tarnik::prolog {
namespace {

std::string versionText(const std::array<int, 4>& v) {
  std::string out;
  for (int n : v) {
    if (!out.empty()) out += '.';
    out += std::to_string(n);
  }
  return out;
}

// The fact kinds a checker may find absent from a file.
constexpr std::array<std::string_view, 10> kDirectives{
    ":- dynamic channel/2, bindval/3, agent/3.",
    ":- dynamic agent_curry/3, symbol/4.",
    ":- dynamic dataTypeDef/2, subTypeDef/2, nameType/2.",
    ":- dynamic cspTransparent/1.",
    ":- dynamic cspPrint/1.",
    ":- dynamic pragma/1.",
    ":- dynamic comment/2.",
    ":- dynamic assertBool/1, assertRef/5, assertTauPrio/6.",
    ":- dynamic assertModelCheckExt/4, assertModelCheck/3.",
    ":- dynamic assertLtl/4, assertCtl/4.",
};

// Appends below `out` what run(translator, k, runs) writes for run k of
// `runs`, in order, for a list of `n` items. A long list is translated in
// runs on several threads (more runs than threads: items differ in size),
// with large stacks as trees may be deep: no fact depends on another. A
// failure stops its run, and the first run's failure is the one raised, so
// it is the failure of the first item that fails, as in one walk. The
// translators write the variables of `moved` as it says.
template <class F>
void inRuns(support::DocColumn& out, std::size_t n, F run, const MovedVariables* moved = nullptr) {
  const support::Parts runs = support::runsOf(n);
  if (runs.count() == 1) {
    Translator t(out.bottom(), moved);
    run(t, 0, 1);
    return;
  }
  out.appendRunsMade(runs.count(), runs.threads(), [&](std::size_t k, support::Doc& doc) {
    Translator t(doc, moved);
    run(t, k, runs.count());
  });
}

// The facts that fact(translator, items[i]) writes for every item, in order.
template <class T, class F>
void factsInOrder(support::DocColumn& out, const std::vector<T>& items, F fact, const MovedVariables* moved = nullptr) {
  inRuns(
      out, items.size(),
      [&](Translator& t, std::size_t k, std::size_t runs) {
        for (std::size_t i = k * items.size() / runs; i < (k + 1) * items.size() / runs; ++i) fact(t, items[i]);
      },
      moved);
}

void versionStrFact(TermWriter& w, const std::string& text) {
  w.beginFact();
  w.open("parserVersionStr");
  w.atom(text);
  w.close();
  w.endFact();
}

}  // namespace

support::Doc defaultHeader() {
  support::Doc doc = support::text(":- dynamic module/4.");
  doc.appendAbove(support::text(":- dynamic parserVersionNum/1, parserVersionStr/1, parseResult/5."));
  {
    TermWriter w(doc);
    versionStrFact(w, versionText(toPrologVersion));
  }
  return doc;
}

support::Doc mkResult(std::string_view status, std::string_view message, std::int64_t line, std::int64_t column,
                      std::int64_t offset) {
  support::Doc doc = defaultHeader();
  {
    TermWriter w(doc);
    w.beginFact();
    w.open("parseResult");
    w.atom(status);
    w.atom(message);
    w.integer(line);
    w.integer(column);
    w.integer(offset);
    w.close();
    w.endFact();
  }
  return doc;
}

void cspToProlog(support::DocColumn& out, const syntax::Module<syntax::FromRenaming>& m, bool full,
                 const MovedVariables& moved) {
  if (full) {
    for (std::string_view d : kDirectives) out.appendAbove(support::text(d));
  }
  if (full) {
    TermWriter w(out.bottom());
    w.beginFact();
    w.open("parserVersionNum");
    w.openList();
    for (int n : frontEndVersion) w.integer(n);
    w.closeList();
    w.close();
    w.endFact();
    versionStrFact(w, "Brevold-" + versionText(frontEndVersion));
  }
  factsInOrder(
      out, m.moduleDecls, [](Translator& t, const syntax::LDecl& d) { t.declarationFacts(d); },
      moved.empty() ? nullptr : &moved);
  if (!full) return;
  {
    Translator t(out.bottom());
    for (const std::string& p : m.modulePragmas) t.mkPragma(p);
  }
  factsInOrder(out, m.moduleComments, [](Translator& t, const std::pair<syntax::Comment, syntax::SrcLoc>& c) {
    t.mkComment(c.first, c.second);
  });
}

void mkSymbolTable(support::DocColumn& out, const rename::RenameInfo& info) {
  // A run of the table is a range of node ids, whose entries the thread
  // that translates them finds.
  const rename::NodeMap& defs = info.identDefinition;
  const auto [from, to] = defs.idRange();
  inRuns(out, defs.size(), [&, from = from, to = to](Translator& t, std::size_t k, std::size_t runs) {
    const auto cut = [&](std::size_t j) {
      return from + static_cast<std::int64_t>(static_cast<__int128>(to - from) * j / runs);
    };
    defs.forEachIn(cut(k), cut(k + 1), [&](std::int64_t, const syntax::UniqueIdent& u) { t.mkSymbol(u); });
  });
}

support::Doc expressionFact(const syntax::LExp& e) {
  support::Doc doc;
  {
    Translator t(doc);
    t.writer().beginFact();
    t.te(e);
    t.writer().endFact();
  }
  return doc;
}

support::Doc declarationFacts(const syntax::LDecl& d) {
  support::Doc doc;
  {
    Translator t(doc);
    t.declarationFacts(d);
  }
  return doc;
}

}  // namespace tarnik::prolog
