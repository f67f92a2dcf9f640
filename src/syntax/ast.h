// The syntax tree of CSPM: labelled nodes, identifiers before and after
// renaming, the module with its declarations and assertions, expressions,
// patterns and selectors.
//
// Every alternative is a plain struct described by TK_ALT / TK_RECORD
// (syntax/describe.h); every sum is a struct holding `std::variant<...> alt`
// with the alternatives in their fixed order, so comparison is "alternative
// first, then fields in order". Values are immutable once built: a labelled
// node holds its payload in a shared Box, and a rewrite builds new nodes only
// along the paths it changes.
//
// C++ names equal the constructor names except where two would clash; the
// constructor name (kName) is then the one the outputs use:
//   PlainIdent   -> "Ident"     (alternative of Ident)
//   FunClause    -> "FunCase"   (alternative of FunCase)
//   Links        -> "LinkList"  (alternative of LinkList)
//   SelectorPat  -> "Selector"  (alternative of Pattern)
//   TypeDef      -> "TypeDot"   (its only alternative; alias TypeDot)
#pragma once

#include <gmpxx.h>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "lexer/token.h"
#include "syntax/box.h"
#include "syntax/describe.h"
#include "syntax/srcloc.h"

namespace tarnik::syntax {

// ---------------------------------------------------------------------------
// Enumerations

TK_ENUM(IDType, VarID, ChannelID, NameTypeID, FunID, ConstrID, DataTypeID, TransparentID,
        BuiltInID)
TK_ENUM(PrologMode, PrologGround, PrologVariable)
TK_ENUM(BindType, LetBound, NotLetBound)
TK_ENUM(RefineOp, Trace, Failure, FailureDivergence, RefusalTesting, RefusalTestingDiv,
        RevivalTesting, RevivalTestingDiv, TauPriorityOp)
TK_ENUM(TauRefineOp, TauTrace, TauRefine)
TK_ENUM(FDRModels, DeadlockFree, Deterministic, LivelockFree)
TK_ENUM(FdrExt, F, FD, T)
TK_ENUM(FormulaType, LTL, CTL)

// The built-in operators and constants carried by BuiltIn nodes.
enum class Const : std::uint8_t {
#define X(name, spelling) name,
#include "syntax/consts.def"
#undef X
};
inline constexpr int kConstCount = 32;
std::string_view conName(Const c);        // "F_Add"
std::string_view constSpelling(Const c);  // "+"

// ---------------------------------------------------------------------------
// Node ids, labels, identifiers

struct NodeId {
  std::int64_t unNodeId = 0;
  TK_RECORD(NodeId, unNodeId)
};
inline NodeId mkNodeId(std::int64_t i) { return NodeId{i}; }
inline std::int64_t unNodeId(NodeId n) { return n.unNodeId; }

// A node's id and location as the node keeps them: sixteen bytes where the
// two take forty-eight as values. A tree has about one node per token, so
// this is a good part of its memory. The first word is the address of the
// location's first token with the kind in its two low bits (tokens are
// 4-aligned); the second holds the id and, for a span, how many tokens on
// from the first the last one stands. What does not fit so (an id beyond
// 32 bits, a fixed location or one of token ids, a span whose last token is
// not a whole number of tokens away, as when the two are in different
// lists) is kept out of line; the parser makes none of these but the fixed
// locations where it joins a location without tokens.
class PackedLabel {
 public:
  PackedLabel() = default;  // id -1, NoLocation
  PackedLabel(NodeId id, const SrcLoc& l) {
    const std::int64_t n = id.unNodeId;
    if (n == static_cast<std::int32_t>(n)) {
      second_ = static_cast<std::uint32_t>(n);
      if (auto* s = std::get_if<TokSpan>(&l.alt)) {
        const std::int64_t bytes = static_cast<std::int64_t>(address(&s->last()) - address(&s->first()));
        const std::int64_t apart = bytes / static_cast<std::int64_t>(sizeof(Token));
        if (bytes % static_cast<std::int64_t>(sizeof(Token)) == 0 && apart == static_cast<std::int32_t>(apart)) {
          first_ = address(&s->first()) | kSpan;
          second_ |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(apart)) << 32;
          return;
        }
      } else if (auto* p = std::get_if<TokPos>(&l.alt)) {
        first_ = address(&p->tok()) | kPos;
        return;
      } else if (std::holds_alternative<NoLocation>(l.alt)) {
        first_ = kNone;
        return;
      }
    }
    first_ = address(new Wide{id, l}) | kWide;
  }
  PackedLabel(const PackedLabel& o) : PackedLabel(o.nodeId(), o.srcLoc()) {}
  PackedLabel& operator=(const PackedLabel& o) {
    PackedLabel copy(o);
    std::swap(first_, copy.first_);
    std::swap(second_, copy.second_);
    return *this;
  }
  ~PackedLabel() {
    if (kind() == kWide) delete wide();
  }

  NodeId nodeId() const {
    if (kind() == kWide) return wide()->id;
    return NodeId{static_cast<std::int32_t>(static_cast<std::uint32_t>(second_))};
  }
  SrcLoc srcLoc() const {
    switch (kind()) {
      case kSpan: {
        const std::intptr_t apart = static_cast<std::int32_t>(second_ >> 32);
        const auto last = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(first_ & ~kKindBits) +
                                                      apart * static_cast<std::intptr_t>(sizeof(Token)));
        return SrcLoc{TokSpan{*token(), *reinterpret_cast<const Token*>(last)}};
      }
      case kPos: return SrcLoc{TokPos{*token()}};
      case kNone: return SrcLoc{NoLocation{}};
      default: return wide()->loc;
    }
  }

 private:
  struct Wide {
    NodeId id;
    SrcLoc loc;
  };
  enum : std::uintptr_t { kSpan, kPos, kNone, kWide, kKindBits = 3 };
  static_assert(alignof(Token) > kKindBits && alignof(Wide) > kKindBits);

  static std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
  std::uintptr_t kind() const { return first_ & kKindBits; }
  const Token* token() const { return reinterpret_cast<const Token*>(first_ & ~kKindBits); }
  const Wide* wide() const { return reinterpret_cast<const Wide*>(first_ & ~kKindBits); }

  std::uintptr_t first_ = kNone;
  std::uint64_t second_ = 0xFFFFFFFFu;  // id -1
};
static_assert(sizeof(PackedLabel) == 16);

// A located node of the tree: the record {nodeId, srcLoc, unLabel}. The
// three fields live together in one shared, immutable node, so a Labeled is
// a single pointer and copies share the node. The node keeps its id and
// location packed (PackedLabel); nodeId() and srcLoc() read them back.
template <class T>
class Labeled {
 public:
  // The fields as values: what a node is made from and read back as.
  struct Node {
    NodeId nodeId{-1};
    SrcLoc srcLoc;
    T unLabel;

    Node() = default;
    Node(NodeId id, SrcLoc loc, T payload) : nodeId(id), srcLoc(loc), unLabel(std::move(payload)) {}
  };

  static constexpr std::string_view kName = "Labeled";
  static constexpr bool kIsRecord = true;
  static constexpr std::array<std::string_view, 3> kFieldNames{"nodeId", "srcLoc", "unLabel"};

  Labeled() : n_(std::in_place) {}
  Labeled(NodeId id, const SrcLoc& loc, T payload) : n_(std::in_place, id, loc, std::move(payload)) {}
  explicit Labeled(Node n) : n_(std::in_place, n.nodeId, n.srcLoc, std::move(n.unLabel)) {}

  NodeId nodeId() const { return n_->label.nodeId(); }
  SrcLoc srcLoc() const { return n_->label.srcLoc(); }
  const T& unLabel() const { return n_->unLabel; }
  Node node() const { return Node(nodeId(), srcLoc(), n_->unLabel); }
  // True when both hold the very same node (not merely equal ones).
  bool sharesNodeWith(const Labeled& o) const { return n_.sharesNodeWith(o.n_); }
  // Gives the node another id in place. Only for a tree that no one else
  // holds yet (see Box), as shiftFreshNodeIds does.
  void changeFreshNodeId(NodeId id) const {
    auto& label = const_cast<PackedLabel&>(n_->label);
    label = PackedLabel(id, label.srcLoc());
  }
  // In place, for a node that no one else holds (isUnique) on a path of
  // such nodes: its payload to change, and the fields of another node
  // taken over.
  bool isUnique() const { return n_.isUnique(); }
  T& payloadInPlace() const { return const_cast<T&>(n_->unLabel); }
  void takeOverInPlace(const Labeled& o) const {
    auto& node = const_cast<Stored&>(*n_);
    node.label = o.n_->label;
    node.unLabel = o.n_->unLabel;
  }

  template <int = 0>
  auto fields() const {
    return std::tuple<NodeId, SrcLoc, const T&>(nodeId(), srcLoc(), n_->unLabel);
  }
  std::strong_ordering operator<=>(const Labeled& o) const { return n_ <=> o.n_; }
  bool operator==(const Labeled& o) const { return n_ == o.n_; }

 private:
  struct Stored {
    PackedLabel label;
    T unLabel;

    Stored() = default;
    Stored(NodeId id, const SrcLoc& loc, T payload) : label(id, loc), unLabel(std::move(payload)) {}
    template <int = 0>
    std::strong_ordering operator<=>(const Stored& o) const {
      if (auto c = label.nodeId() <=> o.label.nodeId(); c != 0) return c;
      if (auto c = label.srcLoc() <=> o.label.srcLoc(); c != 0) return c;
      return unLabel <=> o.unLabel;
    }
    template <int = 0>
    bool operator==(const Stored& o) const {
      return label.nodeId() == o.label.nodeId() && label.srcLoc() == o.label.srcLoc() && unLabel == o.unLabel;
    }
  };
  Box<Stored> n_;
};

// The renamer's data for one binding.
struct UniqueIdent {
  std::int64_t uniqueIdentId = 0;
  NodeId bindingSide;
  SrcLoc bindingLoc;
  IDType idType = IDType::VarID;
  std::string realName;
  std::string newName;
  PrologMode prologMode = PrologMode::PrologGround;
  BindType bindType = BindType::LetBound;
  TK_RECORD(UniqueIdent, uniqueIdentId, bindingSide, bindingLoc, idType, realName, newName,
            prologMode, bindType)
};

// An identifier as spelled in the source. The text is boxed so that the
// identifiers of one spelling can share it, as the parser's do: a tree holds
// an identifier for every name written in the source, and a source spells
// few names many times over.
struct PlainIdent {
  PlainIdent() = default;
  PlainIdent(const std::string& text) : unIdent(text) {}  // NOLINT: implicit by design
  PlainIdent(const char* text) : unIdent(std::string(text)) {}  // NOLINT: implicit by design
  explicit PlainIdent(Box<std::string> shared) : unIdent(std::move(shared)) {}

  Box<std::string> unIdent;
  TK_RECORD_AS(PlainIdent, "Ident", unIdent)
};

// A renamed identifier.
struct UIdent {
  Box<UniqueIdent> uniqueIdent;  // boxed: keeps every identifier small
  TK_ALT(UIdent, uniqueIdent)
};

struct Ident {
  std::variant<PlainIdent, UIdent> alt;
  TK_SUM(Ident)
};

// The uniqueIdentId of each free name, ascending.
using FreeNames = std::map<std::int64_t, UniqueIdent>;

// ---------------------------------------------------------------------------
// Forward declarations and labelled aliases

struct Decl;
struct FunCase;
struct Constructor;
struct TypeDef;
struct NATuples;
struct AssertDecl;
struct Exp;
struct BuiltIn;
struct Range;
struct CompGen;
struct CommField;
struct LinkList;
struct Link;
struct Rename;
struct Pattern;
struct Selector;
struct Comment;

using LIdent = Labeled<Ident>;
using LDecl = Labeled<Decl>;
using LAssertDecl = Labeled<AssertDecl>;
using LConstructor = Labeled<Constructor>;
using LTypeDef = Labeled<TypeDef>;
using LNATuples = Labeled<NATuples>;
using LRefineOp = Labeled<RefineOp>;
using LTauRefineOp = Labeled<TauRefineOp>;
using LFormulaType = Labeled<FormulaType>;
using LFDRModels = Labeled<FDRModels>;
using LFdrExt = Labeled<FdrExt>;
using LExp = Labeled<Exp>;
using LBuiltIn = Labeled<BuiltIn>;
using LRange = Labeled<Range>;
using LCompGen = Labeled<CompGen>;
using LCompGenList = Labeled<std::vector<LCompGen>>;
using LCommField = Labeled<CommField>;
using LLinkList = Labeled<LinkList>;
using LLink = Labeled<Link>;
using LRename = Labeled<Rename>;
using LPattern = Labeled<Pattern>;

// ---------------------------------------------------------------------------
// Selectors (compiled pattern steps; data only)

struct IntSel {
  mpz_class value;
  TK_ALT(IntSel, value)
};
struct TrueSel {
  TK_ALT(TrueSel)
};
struct FalseSel {
  TK_ALT(FalseSel)
};
struct SelectThis {
  TK_ALT(SelectThis)
};
struct ConstrSel {
  Box<UniqueIdent> ident;  // boxed, as in UIdent: keeps every selector and pattern small
  TK_ALT(ConstrSel, ident)
};
struct DotSel {
  std::int64_t index = 0;
  Box<Selector> next;
  TK_ALT(DotSel, index, next)
};
struct SingleSetSel {
  Box<Selector> next;
  TK_ALT(SingleSetSel, next)
};
struct EmptySetSel {
  TK_ALT(EmptySetSel)
};
struct TupleLengthSel {
  std::int64_t length = 0;
  Box<Selector> next;
  TK_ALT(TupleLengthSel, length, next)
};
struct TupleIthSel {
  std::int64_t index = 0;
  Box<Selector> next;
  TK_ALT(TupleIthSel, index, next)
};
struct ListLengthSel {
  std::int64_t length = 0;
  Box<Selector> next;
  TK_ALT(ListLengthSel, length, next)
};
struct ListIthSel {
  std::int64_t index = 0;
  Box<Selector> next;
  TK_ALT(ListIthSel, index, next)
};
struct HeadSel {
  Box<Selector> next;
  TK_ALT(HeadSel, next)
};
struct HeadNSel {
  std::int64_t count = 0;
  Box<Selector> next;
  TK_ALT(HeadNSel, count, next)
};
struct PrefixSel {
  std::int64_t offset = 0;
  std::int64_t count = 0;
  Box<Selector> next;
  TK_ALT(PrefixSel, offset, count, next)
};
struct TailSel {
  Box<Selector> next;
  TK_ALT(TailSel, next)
};
struct SliceSel {
  std::int64_t from = 0;
  std::int64_t to = 0;
  Box<Selector> next;
  TK_ALT(SliceSel, from, to, next)
};
struct SuffixSel {
  std::int64_t offset = 0;
  std::int64_t count = 0;
  Box<Selector> next;
  TK_ALT(SuffixSel, offset, count, next)
};

struct Selector {
  std::variant<IntSel, TrueSel, FalseSel, SelectThis, ConstrSel, DotSel, SingleSetSel,
               EmptySetSel, TupleLengthSel, TupleIthSel, ListLengthSel, ListIthSel, HeadSel,
               HeadNSel, PrefixSel, TailSel, SliceSel, SuffixSel>
      alt;
  TK_SUM(Selector)
};

// ---------------------------------------------------------------------------
// Patterns

struct IntPat {
  mpz_class value;
  TK_ALT(IntPat, value)
};
struct TruePat {
  TK_ALT(TruePat)
};
struct FalsePat {
  TK_ALT(FalsePat)
};
struct WildCard {
  TK_ALT(WildCard)
};
struct Also {  // p @@ q
  std::vector<LPattern> pats;
  TK_ALT(Also, pats)
};
struct Append {  // p ^ q
  std::vector<LPattern> pats;
  TK_ALT(Append, pats)
};
struct DotPat {  // p.q
  std::vector<LPattern> pats;
  TK_ALT(DotPat, pats)
};
struct SingleSetPat {  // {p}
  LPattern pat;
  TK_ALT(SingleSetPat, pat)
};
struct EmptySetPat {  // {}
  TK_ALT(EmptySetPat)
};
struct ListEnumPat {  // <p, q>
  std::vector<LPattern> pats;
  TK_ALT(ListEnumPat, pats)
};
struct TuplePat {  // (p, q)
  std::vector<LPattern> pats;
  TK_ALT(TuplePat, pats)
};
struct ConstrPat {  // built by the renamer only
  LIdent ident;
  TK_ALT(ConstrPat, ident)
};
struct VarPat {
  LIdent ident;
  TK_ALT(VarPat, ident)
};
// A compiled pattern (data only); the arrays are indexed from 0. Both
// alternatives of compiled patterns box their fields: a pattern is as large
// as its largest alternative.
struct Selectors {
  Box<std::vector<Selector>> selectors;
  Box<std::vector<std::optional<LIdent>>> idents;
  TK_RECORD(Selectors, selectors, idents)
};
// One compiled pattern step (data only).
struct SelectorPat {
  Box<Selector> selector;
  std::optional<LIdent> ident;
  TK_ALT_AS(SelectorPat, "Selector", selector, ident)
};

struct Pattern {
  std::variant<IntPat, TruePat, FalsePat, WildCard, Also, Append, DotPat, SingleSetPat,
               EmptySetPat, ListEnumPat, TuplePat, ConstrPat, VarPat, Selectors, SelectorPat>
      alt;
  TK_SUM(Pattern)
};

// ---------------------------------------------------------------------------
// Companions of expressions

struct BuiltIn {
  Const con = Const::F_true;
  TK_ALT(BuiltIn, con)
};

struct RangeEnum {  // elements written out, possibly none
  std::vector<LExp> elems;
  TK_ALT(RangeEnum, elems)
};
struct RangeClosed {  // a..b
  LExp from;
  LExp to;
  TK_ALT(RangeClosed, from, to)
};
struct RangeOpen {  // a..
  LExp from;
  TK_ALT(RangeOpen, from)
};
struct Range {
  std::variant<RangeEnum, RangeClosed, RangeOpen> alt;
  TK_SUM(Range)
};

struct Generator {  // p <- e, and p : e in replicators
  LPattern pat;
  LExp exp;
  TK_ALT(Generator, pat, exp)
};
struct Guard {
  LExp exp;
  TK_ALT(Guard, exp)
};
struct CompGen {
  std::variant<Generator, Guard> alt;
  TK_SUM(CompGen)
};

struct InComm {  // ?p
  LPattern pat;
  TK_ALT(InComm, pat)
};
struct InCommGuarded {  // ?p : S
  LPattern pat;
  LExp set;
  TK_ALT(InCommGuarded, pat, set)
};
struct OutComm {  // !e
  LExp exp;
  TK_ALT(OutComm, exp)
};
struct CommField {
  std::variant<InComm, InCommGuarded, OutComm> alt;
  TK_SUM(CommField)
};

struct Link {  // a <-> b
  LExp left;
  LExp right;
  TK_ALT(Link, left, right)
};
struct Links {  // [a <-> b, ...]
  std::vector<LLink> links;
  TK_ALT_AS(Links, "LinkList", links)
};
struct LinkListComprehension {  // [a <-> b | generators]
  std::vector<LCompGen> gens;
  std::vector<LLink> links;
  TK_ALT(LinkListComprehension, gens, links)
};
struct LinkList {
  std::variant<Links, LinkListComprehension> alt;
  TK_SUM(LinkList)
};

struct Rename {  // a <- b: the event renamed, then its new name
  LExp from;
  LExp to;
  TK_ALT(Rename, from, to)
};

// ---------------------------------------------------------------------------
// Expressions

struct Var {
  LIdent ident;
  TK_ALT(Var, ident)
};
struct IntExp {
  mpz_class value;
  TK_ALT(IntExp, value)
};
struct SetExp {  // { range } or { range | comprehension }
  LRange range;
  std::optional<std::vector<LCompGen>> comprehension;
  TK_ALT(SetExp, range, comprehension)
};
struct ListExp {  // < range > or < range | comprehension >
  LRange range;
  std::optional<std::vector<LCompGen>> comprehension;
  TK_ALT(ListExp, range, comprehension)
};
struct ClosureComprehension {  // {| e1, e2 | generators |}
  // Boxed, as are the lists of the two other largest alternatives: an
  // expression is as large as its largest alternative.
  Box<std::pair<std::vector<LExp>, std::vector<LCompGen>>> parts;
  TK_ALT(ClosureComprehension, parts)
};
struct Let {
  std::vector<LDecl> decls;
  LExp body;
  TK_ALT(Let, decls, body)
};
struct Ifte {
  LExp cond;
  LExp thenExp;
  LExp elseExp;
  TK_ALT(Ifte, cond, thenExp, elseExp)
};
struct CallFunction {  // f(a, b)(c): one inner list per argument group
  LExp fun;
  std::vector<std::vector<LExp>> args;
  TK_ALT(CallFunction, fun, args)
};
struct CallBuiltIn {
  LBuiltIn builtIn;
  std::vector<std::vector<LExp>> args;
  TK_ALT(CallBuiltIn, builtIn, args)
};
struct Lambda {  // \ p, q @ e
  std::vector<LPattern> params;
  LExp body;
  TK_ALT(Lambda, params, body)
};
struct Stop {
  TK_ALT(Stop)
};
struct Skip {
  TK_ALT(Skip)
};
struct CTrue {
  TK_ALT(CTrue)
};
struct CFalse {
  TK_ALT(CFalse)
};
struct Events {
  TK_ALT(Events)
};
struct BoolSet {
  TK_ALT(BoolSet)
};
struct IntSet {
  TK_ALT(IntSet)
};
struct TupleExp {  // (a, b, ...) and ()
  std::vector<LExp> elems;
  TK_ALT(TupleExp, elems)
};
struct Parens {  // ( e )
  LExp inner;
  TK_ALT(Parens, inner)
};
struct AndExp {
  LExp left;
  LExp right;
  TK_ALT(AndExp, left, right)
};
struct OrExp {
  LExp left;
  LExp right;
  TK_ALT(OrExp, left, right)
};
struct NotExp {
  LExp operand;
  TK_ALT(NotExp, operand)
};
struct NegExp {
  LExp operand;
  TK_ALT(NegExp, operand)
};
struct Fun1 {  // prefix built-in operator: # a
  LBuiltIn op;
  LExp operand;
  TK_ALT(Fun1, op, operand)
};
struct Fun2 {  // binary built-in operator
  LBuiltIn op;
  LExp left;
  LExp right;
  TK_ALT(Fun2, op, left, right)
};
struct DotTuple {  // a.b.c, two or more elements
  std::vector<LExp> elems;
  TK_ALT(DotTuple, elems)
};
struct Closure {  // {| a, b |}
  std::vector<LExp> elems;
  TK_ALT(Closure, elems)
};
struct ProcSharing {  // P [| A |] Q
  LExp alphabet;
  LExp left;
  LExp right;
  TK_ALT(ProcSharing, alphabet, left, right)
};
struct ProcAParallel {  // P [A || B] Q
  LExp leftAlphabet;
  LExp rightAlphabet;
  LExp left;
  LExp right;
  TK_ALT(ProcAParallel, leftAlphabet, rightAlphabet, left, right)
};
struct ProcLinkParallel {  // P [a <-> b] Q
  LLinkList links;
  LExp left;
  LExp right;
  TK_ALT(ProcLinkParallel, links, left, right)
};
struct ProcRenaming {  // P [[a <- b]] or P [[a <- b | generators]]
  Box<std::vector<LRename>> renames;  // boxed: keeps every expression small
  std::optional<LCompGenList> gens;
  LExp proc;
  TK_ALT(ProcRenaming, renames, gens, proc)
};
struct ProcException {  // P [| A |> Q
  LExp alphabet;
  LExp left;
  LExp right;
  TK_ALT(ProcException, alphabet, left, right)
};
struct ProcRepSequence {  // ; generators @ P
  LCompGenList gens;
  LExp proc;
  TK_ALT(ProcRepSequence, gens, proc)
};
struct ProcRepInternalChoice {  // |~| generators @ P
  LCompGenList gens;
  LExp proc;
  TK_ALT(ProcRepInternalChoice, gens, proc)
};
struct ProcRepExternalChoice {  // [] generators @ P
  LCompGenList gens;
  LExp proc;
  TK_ALT(ProcRepExternalChoice, gens, proc)
};
struct ProcRepInterleave {  // ||| generators @ P
  LCompGenList gens;
  LExp proc;
  TK_ALT(ProcRepInterleave, gens, proc)
};
struct ProcRepAParallel {  // || generators @ [A] P
  LCompGenList gens;
  LExp alphabet;
  LExp proc;
  TK_ALT(ProcRepAParallel, gens, alphabet, proc)
};
struct ProcRepLinkParallel {  // [a <-> b] generators @ P
  LCompGenList gens;
  LLinkList links;
  LExp proc;
  TK_ALT(ProcRepLinkParallel, gens, links, proc)
};
struct ProcRepSharing {  // [| A |] generators @ P
  LCompGenList gens;
  LExp alphabet;
  LExp proc;
  TK_ALT(ProcRepSharing, gens, alphabet, proc)
};
struct PrefixExp {  // c?x!y -> P
  LExp channel;
  std::vector<LCommField> commFields;
  LExp proc;
  TK_ALT(PrefixExp, channel, commFields, proc)
};
// The four annotated forms below are data only; their free names are boxed,
// so that they do not make every expression node larger.
struct PrefixI {
  Box<FreeNames> freeNames;
  LExp channel;
  Box<std::vector<LCommField>> commFields;  // boxed: keeps every expression small
  LExp proc;
  TK_ALT(PrefixI, freeNames, channel, commFields, proc)
};
struct LetI {
  std::vector<LDecl> decls;
  Box<FreeNames> freeNames;
  LExp body;
  TK_ALT(LetI, decls, freeNames, body)
};
struct LambdaI {
  Box<FreeNames> freeNames;
  std::vector<LPattern> params;
  LExp body;
  TK_ALT(LambdaI, freeNames, params, body)
};
struct ExprWithFreeNames {
  Box<FreeNames> freeNames;
  LExp exp;
  TK_ALT(ExprWithFreeNames, freeNames, exp)
};

struct Exp {
  std::variant<Var, IntExp, SetExp, ListExp, ClosureComprehension, Let, Ifte, CallFunction,
               CallBuiltIn, Lambda, Stop, Skip, CTrue, CFalse, Events, BoolSet, IntSet, TupleExp,
               Parens, AndExp, OrExp, NotExp, NegExp, Fun1, Fun2, DotTuple, Closure, ProcSharing,
               ProcAParallel, ProcLinkParallel, ProcRenaming, ProcException, ProcRepSequence,
               ProcRepInternalChoice, ProcRepExternalChoice, ProcRepInterleave, ProcRepAParallel,
               ProcRepLinkParallel, ProcRepSharing, PrefixExp, PrefixI, LetI, LambdaI,
               ExprWithFreeNames>
      alt;
  TK_SUM(Exp)
};

// ---------------------------------------------------------------------------
// Declarations and assertions

struct TypeTuple {  // a parenthesised tuple component
  std::vector<LExp> elems;
  TK_ALT(TypeTuple, elems)
};
struct SingleValue {
  LExp exp;
  TK_ALT(SingleValue, exp)
};
struct NATuples {
  std::variant<TypeTuple, SingleValue> alt;
  TK_SUM(NATuples)
};

// The dot-separated components of a type expression.
struct TypeDef {
  std::vector<LNATuples> components;
  TK_ALT_AS(TypeDef, "TypeDot", components)
};
using TypeDot = TypeDef;

struct Constructor {
  LIdent name;
  std::optional<LTypeDef> fieldTypes;  // absent for a constructor without fields
  TK_ALT(Constructor, name, fieldTypes)
};

struct FunClause {  // one parameter list per parenthesised group
  std::vector<std::vector<LPattern>> params;
  LExp body;
  TK_ALT_AS(FunClause, "FunCase", params, body)
};
struct FunCaseI {  // one flat parameter list (data only)
  std::vector<LPattern> params;
  LExp body;
  TK_ALT(FunCaseI, params, body)
};
struct FunCase {
  std::variant<FunClause, FunCaseI> alt;
  TK_SUM(FunCase)
};

struct AssertBool {
  LExp exp;
  TK_ALT(AssertBool, exp)
};
struct AssertRefine {
  bool negated = false;
  LExp spec;
  LRefineOp op;
  LExp impl;
  TK_ALT(AssertRefine, negated, spec, op, impl)
};
struct AssertLTLCTL {
  bool negated = false;
  LExp proc;
  LFormulaType formulaType;
  std::string formula;
  TK_ALT(AssertLTLCTL, negated, proc, formulaType, formula)
};
struct AssertTauPrio {  // spec op impl :[tau priority over]: tauSet
  bool negated = false;
  LExp spec;
  LTauRefineOp op;
  LExp impl;
  LExp tauSet;
  TK_ALT(AssertTauPrio, negated, spec, op, impl, tauSet)
};
struct AssertModelCheck {
  bool negated = false;
  LExp proc;
  LFDRModels model;
  std::optional<LFdrExt> ext;
  TK_ALT(AssertModelCheck, negated, proc, model, ext)
};
struct AssertDecl {
  std::variant<AssertBool, AssertRefine, AssertLTLCTL, AssertTauPrio, AssertModelCheck> alt;
  TK_SUM(AssertDecl)
};

struct PatBind {
  LPattern pat;
  LExp exp;
  TK_ALT(PatBind, pat, exp)
};
struct FunBind {
  LIdent name;
  std::vector<FunCase> cases;
  TK_ALT(FunBind, name, cases)
};
struct Assert {
  LAssertDecl assertion;
  TK_ALT(Assert, assertion)
};
struct Transparent {
  std::vector<LIdent> names;
  TK_ALT(Transparent, names)
};
struct SubType {
  LIdent name;
  std::vector<LConstructor> constructors;
  TK_ALT(SubType, name, constructors)
};
struct DataType {
  LIdent name;
  std::vector<LConstructor> constructors;
  TK_ALT(DataType, name, constructors)
};
struct NameType {
  LIdent name;
  LTypeDef type;
  TK_ALT(NameType, name, type)
};
struct Channel {
  std::vector<LIdent> names;
  std::optional<LTypeDef> type;  // absent: the channels carry no data
  TK_ALT(Channel, names, type)
};
struct Print {
  LExp exp;
  TK_ALT(Print, exp)
};
struct Decl {
  std::variant<PatBind, FunBind, Assert, Transparent, SubType, DataType, NameType, Channel, Print>
      alt;
  TK_SUM(Decl)
};

// ---------------------------------------------------------------------------
// Comments and the module

struct LineComment {
  std::string text;
  TK_ALT(LineComment, text)
};
struct BlockComment {
  std::string text;
  TK_ALT(BlockComment, text)
};
struct PragmaComment {
  std::string text;
  TK_ALT(PragmaComment, text)
};
struct Comment {
  std::variant<LineComment, BlockComment, PragmaComment> alt;
  TK_SUM(Comment)
};

// Phase tags of a module; they have no values.
struct FromParser;
struct FromRenaming;

// A parsed specification. Token texts in it view the lexer's token list,
// which the caller keeps alive as long as the module.
template <class Phase>
struct Module {
  std::vector<LDecl> moduleDecls;
  std::optional<lexer::TokenVector> moduleTokens;  // left unset; nothing reads it
  SrcLoc moduleSrcLoc;
  std::vector<std::pair<Comment, SrcLoc>> moduleComments;
  std::vector<std::string> modulePragmas;
  TK_RECORD(Module, moduleDecls, moduleTokens, moduleSrcLoc, moduleComments, modulePragmas)
};

// ---------------------------------------------------------------------------
// Operations on labels and identifiers

// Node id -1 and NoLocation: a node made outside the parser.
template <class T>
Labeled<T> labeled(T payload) {
  return Labeled<T>{NodeId{-1}, SrcLoc{NoLocation{}}, std::move(payload)};
}

// The node id and location of `l` with a new payload.
template <class T, class U>
Labeled<U> setNode(const Labeled<T>& l, U payload) {
  return Labeled<U>{l.nodeId(), l.srcLoc(), std::move(payload)};
}

// The node id and location of `l`, with payload f(nodeId, old payload).
template <class F, class T>
auto withLabel(F&& f, const Labeled<T>& l) {
  using U = std::decay_t<decltype(f(l.nodeId(), l.unLabel()))>;
  return Labeled<U>{l.nodeId(), l.srcLoc(), f(l.nodeId(), l.unLabel())};
}

// The same five fields under another phase tag.
template <class To, class From>
Module<To> castModule(const Module<From>& m) {
  return Module<To>{m.moduleDecls, m.moduleTokens, m.moduleSrcLoc, m.moduleComments,
                    m.modulePragmas};
}

// The spelling of an Ident; on a UIdent: "No match in record selector unIdent".
const std::string& unIdent(const Ident& i);
// The UniqueIdent of a UIdent; on an Ident: "Identifier is not of variant
// UIdent (missing Renaming) " and the identifier in record notation.
const UniqueIdent& unUIdent(const Ident& i);
std::int64_t identId(const LIdent& i);  // uniqueIdentId, failing as unUIdent

inline bool isLetBound(BindType b) { return b == BindType::LetBound; }
inline Const lBuiltInToConst(const LBuiltIn& b) { return b.unLabel().con; }

}  // namespace tarnik::syntax
