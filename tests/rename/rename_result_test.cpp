// What renaming returns besides the identifiers: the final state, the
// patched tree with its shared subtrees, and the reset form.
#include <gtest/gtest.h>

#include "parser/grammar_support.h"
#include "rename/rename_support.h"
#include "syntax/tree_utils.h"

namespace tarnik::rename_test {
namespace {

std::string names(const rename::NameMap& m) {
  std::string out;
  m.forEach([&](std::string_view n, const UniqueIdent& u) {
    out += std::string(n) + "=" + std::to_string(u.uniqueIdentId) + " ";
  });
  return out;
}

std::string names(const rename::NameSet& s) {
  std::string out;
  s.forEach([&](std::string_view n) { out += std::string(n) + " "; });
  return out;
}

std::string definitions(const rename::RenameInfo& info) {
  std::string out;
  info.forEachDefinition([&](std::int64_t id, const UniqueIdent& u) {
    out += std::to_string(id) + ":" + u.newName + "=" + std::to_string(u.uniqueIdentId) + " ";
  });
  return out;
}

TEST(FinalState, EmptyModule) {
  const auto run = renameText("");
  ASSERT_TRUE(run->renamed()) << run->failure;
  const rename::RenameInfo& info = run->ok().info;
  EXPECT_EQ(info.nameSupply, 0);
  EXPECT_EQ(info.localBindings.size() + info.visible.size() + info.identDefinition.size() + info.identUse.size() +
                info.usedNames.size(),
            0u);
  EXPECT_EQ(info.prologMode, PrologMode::PrologVariable);
  EXPECT_EQ(info.bindType, BindType::NotLetBound);
  EXPECT_TRUE(run->ok().module.moduleDecls.empty());
}

TEST(FinalState, HoldsEveryTableOfTheRenaming) {
  const auto run = renameText("channel c : {0..1}\nP = c?x -> c!card({x}) -> P\ndatatype D = A\nf(A) = 1\ng = union\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  const rename::RenameInfo& info = run->ok().info;
  EXPECT_EQ(info.nameSupply, 7);  // c P D A f g x
  // The top-level names and the built-in first used at top level.
  EXPECT_EQ(names(info.visible), "A=3 D=2 P=1 c=0 f=4 g=5 union=-1 ");
  EXPECT_EQ(names(info.localBindings), names(info.visible));
  EXPECT_EQ(names(info.usedNames), "A D P c f g x ");
  EXPECT_TRUE(info.usedNames.contains("x"));
  EXPECT_FALSE(info.usedNames.contains("card"));
  // Bindings in node-id order, with a built-in for its first use in a scope
  // and the constructor again under the pattern that names it.
  EXPECT_EQ(definitions(info), "0:c=0 8:P=1 12:x=6 17:card=-1 30:D=2 31:A=3 34:f=4 35:A=3 39:g=5 41:union=-1 ");
  ASSERT_NE(info.identUse.find(19), nullptr);  // the x inside the set
  EXPECT_EQ(info.identUse.find(19)->newName, "x");
  EXPECT_EQ(info.identDefinition.find(19), nullptr);
  EXPECT_EQ(info.identUse.size(), 4u);  // c c x P
  EXPECT_EQ(info.identUse.find(-1), nullptr);
}

// The bindings in node-id order taken in consecutive ranges of ids, as the
// symbol table is made on several threads, are the bindings in order.
TEST(FinalState, BindingsInRangesOfNodeIdsAreTheBindingsInOrder) {
  const auto run = renameText("channel c : {0..1}\nP = c?x -> c!card({x}) -> P\ndatatype D = A\nf(A) = 1\ng = union\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  const rename::NodeMap& defs = run->ok().info.identDefinition;
  const auto [from, to] = defs.idRange();
  EXPECT_EQ(from, 0);
  EXPECT_GT(to, 41);
  for (std::int64_t parts = 1; parts <= 7; ++parts) {
    std::string out;
    for (std::int64_t k = -1; k <= parts; ++k)  // and the empty ranges before and after
      defs.forEachIn(from + (to - from) * k / parts, from + (to - from) * (k + 1) / parts,
                     [&](std::int64_t id, const UniqueIdent& u) { out += std::to_string(id) + ":" + u.newName + " "; });
    EXPECT_EQ(out, "0:c 8:P 12:x 17:card 30:D 31:A 34:f 35:A 39:g 41:union ") << parts;
  }
}

TEST(FinalState, ModesAfterALetStayForTheSecondPass) {
  const auto run = renameText("x = let a = 1 within a\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  EXPECT_EQ(run->ok().info.prologMode, PrologMode::PrologVariable);
  EXPECT_EQ(run->ok().info.bindType, BindType::NotLetBound);
}

// Every identifier is renamed, everything else keeps its node id and
// location, and subtrees without identifiers are the parsed module's own.
TEST(Patching, ChangesTheIdentifiersOnly) {
  const auto run = renameText("channel c\nP = c -> STOP\nassert STOP [T= SKIP\nQ = 1 + 2\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  const Module<FromParser>& parsed = *run->parsed;
  const Module<FromRenaming>& renamed = run->ok().module;
  EXPECT_EQ(grammar_test::dumpLoc(unUniqueIdent(renamed).moduleDecls), grammar_test::dumpLoc(parsed.moduleDecls));
  std::size_t plain = 0;
  visitPreOrder<Ident>(renamed, [&](const Ident& i) { plain += std::holds_alternative<PlainIdent>(i.alt); });
  EXPECT_EQ(plain, 0u);
  EXPECT_TRUE(renamed.moduleDecls[2].sharesNodeWith(parsed.moduleDecls[2]));  // the assertion
  const auto& q = std::get<PatBind>(renamed.moduleDecls[3].unLabel().alt);
  EXPECT_TRUE(q.exp.sharesNodeWith(std::get<PatBind>(parsed.moduleDecls[3].unLabel().alt).exp));
  EXPECT_EQ(renamed.moduleSrcLoc, parsed.moduleSrcLoc);
}

// A module the caller keeps is left as it was; one handed over is patched
// in place, to the same result.
TEST(Patching, AKeptModuleStaysAsItWas) {
  const char* src = "datatype D = A\nf(A, x) = let g(y) = y within g(x)\nf(A, x) = x\n";
  const auto run = renameText(src);
  ASSERT_TRUE(run->renamed()) << run->failure;
  const grammar_test::ModuleRun fresh = grammar_test::parseText(src);
  EXPECT_EQ(grammar_test::dumpLoc(run->parsed->moduleDecls), fresh.declsLoc());
  grammar_test::ModuleRun another = grammar_test::parseText(src);
  const auto handedOver = support::withLargeStack([&] {
    Module<FromParser> m = std::get<1>(std::move(another.result));  // held by no one else
    return rename::renameModule(std::move(m));
  });
  ASSERT_EQ(handedOver.index(), 1u);
  EXPECT_EQ(std::get<Renamed>(handedOver).module, run->ok().module);
}

TEST(Patching, TheTreeSharesTheStatesUniqueIdents) {
  const auto run = renameText("f(x) = x\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  const Renamed& r = run->ok();
  std::vector<const UniqueIdent*> inTree;
  visitPreOrder<UIdent>(r.module, [&](const UIdent& u) { inTree.push_back(&*u.uniqueIdent); });
  ASSERT_EQ(inTree.size(), 3u);
  EXPECT_EQ(inTree[0], r.info.identDefinition.find(0));
  EXPECT_EQ(inTree[1], inTree[2]);
}

TEST(Reset, TreeNamesAreTheWrittenOnesAndConstructorPatternsStayVariables) {
  const char* src = "datatype D = A\nf(x) = x\ng(x) = x\nh(x, A) = x\n";
  EXPECT_EQ(outcome(src), "D=0:D:DataType:G:L A=1:A:Constr:G:L f=2:f:Fun:G:L x=5:x:Var:V:N x=5 g=3:g:Fun:G:L "
                          "x=6:x2:Var:V:N x=6 h=4:h:Fun:G:L x=7:x3:Var:V:N !A=1 x=7");
  EXPECT_EQ(outcome(src, true), "D=0:D:DataType:G:L A=1:A:Constr:G:L f=2:f:Fun:G:L x=5:x:Var:V:N x=5 g=3:g:Fun:G:L "
                                "x=6:x:Var:V:N x=6 h=4:h:Fun:G:L x=7:x:Var:V:N A=1 x=7");
  const auto reset = renameText(src, true);
  ASSERT_TRUE(reset->renamed());
  // The state keeps the new names.
  EXPECT_EQ(names(reset->ok().info.usedNames), "A D f g h x x2 x3 ");
  const auto plain = renameText(src);
  EXPECT_EQ(definitions(reset->ok().info), definitions(plain->ok().info));
  std::size_t varPats = 0;
  visitPreOrder<VarPat>(reset->ok().module, [&](const VarPat& v) {
    varPats += unUIdent(v.ident.unLabel()).idType == IDType::ConstrID;
  });
  EXPECT_EQ(varPats, 1u);
}

}  // namespace
}  // namespace tarnik::rename_test
