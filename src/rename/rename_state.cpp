#include "rename/rename_state.h"

#include <algorithm>
#include <utility>

#include "rename/renamer.h"
#include "support/fatal.h"
#include "support/prefault.h"

namespace tarnik::rename {

using syntax::IDType;
using syntax::LIdent;

namespace {

// Node ids go to the occurrences' vector up to this many; a module this
// large would not fit in memory anyway.
constexpr std::size_t kDenseLimit = std::size_t{1} << 31;

}  // namespace

const std::vector<std::string_view>& builtInsRename() {
  static const std::vector<std::string_view> names = {"union", "inter", "diff",   "Union",  "Inter", "member",
                                                      "card",  "empty", "set",    "head",   "tail",  "concat",
                                                      "null",  "elem",  "length", "Set",    "Seq",   "seq"};
  return names;
}

std::string prologForm(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\'')
      out += "_quote";
    else
      out += c;
  }
  return out;
}

bool prologFormIs(std::string_view name, std::string_view form) {
  constexpr std::string_view kQuote = "_quote";
  std::size_t at = 0;
  for (char c : name) {
    if (c == '\'') {
      if (form.substr(at, kQuote.size()) != kQuote) return false;
      at += kQuote.size();
    } else {
      if (at >= form.size() || form[at] != c) return false;
      ++at;
    }
  }
  return at == form.size();
}

RenameState::RenameState(std::size_t nodeIds)
    : idents_(std::make_shared<IdentTable>()),
      visible_(std::make_shared<ScopeTable>()),
      occurrences_(std::make_shared<Occurrences>()),
      usedNames_(std::make_shared<std::vector<UsedNameTable>>()) {
  occurrences_->idents = idents_;
  const std::size_t dense = std::min(nodeIds, kDenseLimit);
  support::reserveBacked(occurrences_->dense, dense);
  occurrences_->dense.assign(dense, 0);
}

void RenameState::setOccurrence(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i) {
  Occurrences& o = *occurrences_;
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < kDenseLimit) {
    const auto at = static_cast<std::size_t>(nodeId);
    // Ids a little past the expected ones still go to the vector.
    if (at >= o.dense.size() && at < 2 * o.dense.size() + 1024) o.dense.resize(std::max(at + 1, 2 * o.dense.size()), 0);
    if (at < o.dense.size()) {
      std::uint32_t& e = o.dense[at];
      if (e == 0) ++o.count[kind];
      if (e == 0 || (e >> 31) == kind) {
        e = i | (kind == Occurrences::kUse ? Occurrences::kUseBit : 0);
        return;
      }
    }
  }
  // Out of the vector's range, or the node holds the other kind already.
  auto [it, fresh] = o.sparse[kind].insert_or_assign(nodeId, i);
  (void)it;
  if (fresh) ++o.count[kind];
}

std::uint32_t RenameState::addIdent(const syntax::Box<UniqueIdent>& u) {
  idents_->push_back(u);
  return static_cast<std::uint32_t>(idents_->size());
}

ScopeTable::Slot* RenameState::visibleSlot(std::string_view name, std::uint32_t hash) const {
  const IdentTable& idents = *idents_;
  return visible_->find(name, hash, [&](std::uint32_t key, std::string_view n) { return idents[key - 1]->realName == n; });
}

const ScopeEntry* RenameState::topLevel(std::string_view name, std::uint32_t hash) const {
  const ScopeTable::Slot* s = visibleSlot(name, hash);
  return s && s->value.ident ? &s->value : nullptr;
}

void RenameState::enterTopLevel(std::uint32_t i, std::uint32_t hash) {
  ScopeTable::Slot* slot = visibleSlot(ident(i).realName, hash);
  if (!slot) slot = &visible_->insertNew(i, hash);
  slot->value = ScopeEntry{i, 0};
}

namespace {

// Chooses the new names of the bindings of one table of names handed out,
// one binding after the other.
class Namer {
 public:
  explicit Namer(const IdentTable& idents) : idents_(idents) {}

  // Names the binding numbered `i` (hash: of its written name).
  void name(std::uint32_t i, std::uint32_t hash, bool topLevel) {
    UniqueIdent& u = idents_[i - 1].valueInPlace();  // no one reads it before the renaming ends
    u.newName = freshName(u.realName, hash, u.uniqueIdentId, topLevel);
    const bool plain = u.newName.find('\'') == std::string::npos;
    used_.insertNew(i, !plain ? UsedNameTable::hashOf(prologForm(u.newName))
                              : u.newName == u.realName ? hash : UsedNameTable::hashOf(u.newName));
  }

  UsedNameTable takeTable() { return std::move(used_); }

 private:
  // For a written name bound in a nested scope or found taken: how far
  // its candidates are known to be taken. Names handed out stay taken, so
  // its own name is, the digits below nextDigit are, and so is every
  // number from the first tried up to lastNumber.
  struct Tried {
    std::uint8_t nextDigit = 2;
    std::int64_t lastNumber = 0;
  };

  // `hash` is the candidate's when it has no apostrophe.
  bool nameTaken(std::string_view candidate, std::uint32_t hash) const {
    const auto keyIs = [&](std::uint32_t key, std::string_view form) { return prologFormIs(idents_[key - 1]->newName, form); };
    if (candidate.find('\'') == std::string_view::npos) return used_.find(candidate, hash, keyIs) != nullptr;
    const std::string form = prologForm(candidate);
    return used_.find(form, UsedNameTable::hashOf(form), keyIs) != nullptr;
  }
  bool nameTaken(std::string_view candidate) const { return nameTaken(candidate, UsedNameTable::hashOf(candidate)); }

  std::string freshName(std::string_view name, std::uint32_t hash, std::int64_t number, bool topLevel);

  const IdentTable& idents_;
  UsedNameTable used_;
  TextTable<Tried> written_;  // by written name
};

// The written name, then the name with 2 to 9 after it, then with the
// binding's number plus 10, 11, ... after it: the first that is free. A
// candidate is taken when its Prolog form is that of a name handed out, so
// that no two variables meet in one Prolog variable (x' and x_quote).
// What is known taken of a written name's candidates is not tried again
// (see Tried): numbers are tried from where the last one was found when
// that is further on, so a name bound many times costs no more per binding.
// A top-level name is mostly bound once: its own name is tried first, and
// only a name found taken is remembered.
std::string Namer::freshName(std::string_view name, std::uint32_t hash, std::int64_t number, bool topLevel) {
  // A name free now was never bound: it has nothing to remember.
  if (topLevel && !nameTaken(name, hash)) return std::string(name);
  Tried* tried = nullptr;
  if (auto* s = written_.find(name, hash)) {
    tried = &s->value;
  } else {
    tried = &written_.insert(name, hash).value;
    tried->lastNumber = number + 9;
    if (!topLevel && !nameTaken(name, hash)) return std::string(name);
  }
  std::string candidate(name);
  for (; tried->nextDigit <= 9; ++tried->nextDigit) {
    candidate.resize(name.size());
    candidate += static_cast<char>('0' + tried->nextDigit);
    if (!nameTaken(candidate)) {
      ++tried->nextDigit;
      return candidate;
    }
  }
  for (std::int64_t n = std::max(number + 10, tried->lastNumber + 1);; ++n) {
    candidate.resize(name.size());
    candidate += std::to_string(n);
    if (!nameTaken(candidate)) {
      tried->lastNumber = n;
      return candidate;
    }
  }
}

}  // namespace

void RenameState::number(std::span<Scopes::Binding> bindings, std::uint32_t* numbers, std::int64_t* uniqueIds) {
  for (Scopes::Binding& b : bindings) {
    if (b.builtIn) {
      if (const ScopeEntry* top = topLevel(b.name, b.hash)) {
        // A stretch renamed before the top level's first use of it.
        *numbers++ = top->ident;
        *uniqueIds++ = kBuiltInUse;
        continue;
      }
      *uniqueIds++ = -1;  // as builtInIdent made it
    } else {
      *uniqueIds++ = nameSupply_++;
    }
    idents_->push_back(std::move(b.ident));
    const auto i = static_cast<std::uint32_t>(idents_->size());
    *numbers++ = i;
    if (!b.builtIn) unnamed_.push_back(Unnamed{i, b.hash, b.topLevel});
    if (b.topLevel) enterTopLevel(i, b.hash);
  }
}

// Stretches hold occurrences of different nodes, so their slots of the
// vector are theirs alone; the rest waits.
void RenameState::occur(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i, Recorded& out) {
  std::vector<std::uint32_t>& dense = occurrences_->dense;
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < dense.size()) {
    std::uint32_t& e = dense[static_cast<std::size_t>(nodeId)];
    if (e == 0 || (e >> 31) == kind) {
      if (e == 0) ++out.count[kind];
      e = i | (kind == Occurrences::kUse ? Occurrences::kUseBit : 0);
      return;
    }
  }
  out.later.push_back(Recorded::Later{kind, nodeId, i});
}

void RenameState::record(std::span<const Scopes::Event> events, const std::uint32_t* numbers,
                         const std::int64_t* uniqueIds, Recorded& out) {
  const auto occur = [&](Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i) { this->occur(kind, nodeId, i, out); };
  const auto numberOf = [&](std::uint32_t target) { return target & Scopes::kLocal ? numbers[target & ~Scopes::kLocal] : target; };
  for (const Scopes::Event& e : events) {
    switch (e.kind) {
      case Scopes::Event::kBind: {
        const std::uint32_t at = e.target & ~Scopes::kLocal;
        (*idents_)[numbers[at] - 1].valueInPlace().uniqueIdentId = uniqueIds[at];  // no one else holds it yet
        occur(Occurrences::kDefinition, e.nodeId, numbers[at]);
        break;
      }
      case Scopes::Event::kBuiltIn: {
        const std::uint32_t at = e.target & ~Scopes::kLocal;
        occur(uniqueIds[at] == kBuiltInUse ? Occurrences::kUse : Occurrences::kDefinition, e.nodeId, numbers[at]);
        break;
      }
      case Scopes::Event::kRefer:
        occur(Occurrences::kDefinition, e.nodeId, numberOf(e.target));
        break;
      case Scopes::Event::kUse:
        occur(Occurrences::kUse, e.nodeId, numberOf(e.target));
        break;
    }
  }
}

void RenameState::recordLater(const Recorded& r) {
  occurrences_->count[0] += r.count[0];
  occurrences_->count[1] += r.count[1];
  for (const Recorded::Later& l : r.later) setOccurrence(l.kind, l.nodeId, l.ident);
}

// The candidates for a written name (see freshName) are the name with
// digits after it; so every candidate and every name handed out that has
// the same Prolog form as one of them has the same stem: its Prolog form
// without the digits it ends with. The bindings are named in tables by
// stem, each table on its own, in the order of their numbers: which gives
// every binding the name that naming them all in one table would.
std::size_t namePart(std::string_view form, std::size_t parts) {
  std::size_t end = form.size();
  while (end > 0 && form[end - 1] >= '0' && form[end - 1] <= '9') --end;
  // The tables' slots are found by a hash's low bits: the part by its high ones.
  return static_cast<std::size_t>((std::uint64_t{UsedNameTable::hashOf(form.substr(0, end))} * parts) >> 32);
}

namespace {

// Items 0 .. n - 1 ordered by their groups (groupOf[k] is item k's; all in
// group 0 when groupOf is empty), in order within a group: group g's are
// order[start[g]] .. order[start[g + 1] - 1].
struct ByGroup {
  std::vector<std::size_t> start;
  std::vector<std::uint32_t> order;
};

ByGroup byGroup(std::size_t n, std::size_t groups, const std::vector<std::uint32_t>& groupOf) {
  ByGroup b{std::vector<std::size_t>(groups + 1, 0), std::vector<std::uint32_t>(n)};
  if (groupOf.empty()) {
    b.start[1] = n;
    for (std::size_t k = 0; k < n; ++k) b.order[k] = static_cast<std::uint32_t>(k);
    return b;
  }
  for (std::uint32_t g : groupOf) ++b.start[g + 1];
  for (std::size_t g = 0; g < groups; ++g) b.start[g + 1] += b.start[g];
  std::vector<std::size_t> next(b.start.begin(), b.start.end() - 1);
  for (std::size_t k = 0; k < n; ++k) b.order[next[groupOf[k]]++] = static_cast<std::uint32_t>(k);
  return b;
}

}  // namespace

void RenameState::nameBindings() {
  const std::size_t parts = partCount(unnamed_.size());
  usedNames_->clear();
  usedNames_->reserve(parts);
  for (std::size_t k = 0; k < parts; ++k) usedNames_->emplace_back();
  // Each binding's part, found on several threads, then the bindings of
  // every part in order.
  std::vector<std::uint32_t> partOf(parts > 1 ? unnamed_.size() : 0);
  if (parts > 1) {
    forEachPart(unnamed_.size(), [&](std::size_t, std::size_t from, std::size_t to) {
      std::string form;
      for (std::size_t k = from; k < to; ++k) {
        const std::string& name = (*idents_)[unnamed_[k].ident - 1]->realName;
        const bool plain = name.find('\'') == std::string::npos;
        if (!plain) form = prologForm(name);
        partOf[k] = static_cast<std::uint32_t>(namePart(plain ? std::string_view(name) : form, parts));
      }
    });
  }
  const ByGroup inPart = byGroup(unnamed_.size(), parts, partOf);
  forEachPart(unnamed_.size(), [&](std::size_t part, std::size_t, std::size_t) {
    Namer namer(*idents_);
    for (std::size_t k = inPart.start[part]; k < inPart.start[part + 1]; ++k) {
      const Unnamed& b = unnamed_[inPart.order[k]];
      namer.name(b.ident, b.hash, b.topLevel);
    }
    (*usedNames_)[part] = namer.takeTable();
  });
  unnamed_.clear();
  unnamed_.shrink_to_fit();
}

bool isBuiltInName(std::string_view name) {
  const std::vector<std::string_view>& names = builtInsRename();
  return std::find(names.begin(), names.end(), name) != names.end();
}

syntax::Box<UniqueIdent> builtInIdent(const Scopes::Request& r, syntax::PrologMode mode, syntax::BindType type) {
  const std::string name(r.name);
  return syntax::Box<UniqueIdent>(
      UniqueIdent{-1, syntax::NodeId{r.nodeId}, r.occ->srcLoc(), IDType::BuiltInID, name, name, mode, type});
}

namespace {

// What a first-pass step comes to, decided among the steps of its name.
struct TopStep {
  enum Kind : std::uint8_t { kBind, kBuiltIn, kUse, kRedefinedTop, kRedefined, kUnbound, kFailure };
  Kind kind = kBind;
  std::uint32_t target = 0;  // kUse: the step that made the name visible
};

}  // namespace

std::optional<RenameError> RenameState::bindTopLevel(std::vector<std::vector<Scopes::Request>>& parts) {
  using Request = Scopes::Request;
  // The steps in order, where the parts hold them.
  std::vector<Request*> requests;
  for (std::vector<Request>& p : parts)
    for (Request& r : p) requests.push_back(&r);
  const std::size_t n = requests.size();
  const std::size_t groups = partCount(n);
  // The steps of every group, in order.
  std::vector<std::uint32_t> groupOf(groups > 1 ? n : 0);
  if (groups > 1) {
    forEachPart(n, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k)
        groupOf[k] = static_cast<std::uint32_t>((std::uint64_t{requests[k]->hash} * groups) >> 32);
    });
  }
  const ByGroup inGroup = byGroup(n, groups, groupOf);
  const std::vector<std::size_t>& start = inGroup.start;
  const std::vector<std::uint32_t>& order = inGroup.order;
  std::vector<TopStep> steps(n);
  forEachPart(n, [&](std::size_t group, std::size_t, std::size_t) {
    // The step that made each name of the group visible, plus one.
    TextTable<std::uint32_t> madeVisible;
    for (std::size_t at = start[group]; at < start[group + 1]; ++at) {
      const std::uint32_t k = order[at];
      const Request& r = *requests[k];
      TopStep& step = steps[k];
      if (r.op == Request::kFailure) {
        step.kind = TopStep::kFailure;
        return;
      }
      auto& slot = madeVisible.insert(r.name, r.hash);
      if (r.op == Request::kUseIdent) {
        if (slot.value) {
          step = TopStep{TopStep::kUse, slot.value - 1};
        } else if (isBuiltInName(r.name)) {
          step.kind = TopStep::kBuiltIn;
          slot.value = k + 1;
        } else {
          step.kind = TopStep::kUnbound;
          return;
        }
      } else if (slot.value) {
        step.kind = r.op == Request::kBindTopIdent ? TopStep::kRedefinedTop : TopStep::kRedefined;
        return;
      } else {
        step.kind = TopStep::kBind;
        slot.value = k + 1;
      }
    }
  });
  // The first step that fails ends the chain and drops what it made.
  for (std::size_t k = 0; k < n; ++k) {
    const Request& r = *requests[k];
    switch (steps[k].kind) {
      case TopStep::kFailure:
        std::rethrow_exception(r.failure);
      case TopStep::kRedefinedTop:
        return RenameError("Redefinition of toplevel name " + std::string(r.name), r.occ->srcLoc());
      case TopStep::kRedefined:
        return RenameError("Redefinition of " + std::string(r.name), r.occ->srcLoc());
      case TopStep::kUnbound:
        return RenameError("Unbound Identifier :" + std::string(r.name), r.occ->srcLoc());
      default:
        break;
    }
  }
  // The bindings numbered and made visible in order, on one thread. The
  // top level is where the first pass begins, and no two of these steps
  // bind one name: each name is entered without being looked for. The
  // tables are large: what a step needs is fetched a few steps ahead.
  constexpr std::size_t kAhead = 8;
  std::vector<std::uint32_t> identOf(n, 0);
  std::vector<std::int64_t> uniqueIds(n, 0);
  reserve(n);
  visible_->reserve(visible_->keyCount() + n);
  if (visible_->keyCount() != 0) support::fatalError("internal error: bindTopLevel after other steps");
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) visible_->prefetch(requests[k + kAhead]->hash);
    Request& r = *requests[k];
    std::uint32_t i = 0;
    if (steps[k].kind == TopStep::kBind) {
      uniqueIds[k] = nameSupply_++;
      idents_->push_back(std::move(*r.binding));
      i = identOf[k] = static_cast<std::uint32_t>(idents_->size());
      unnamed_.push_back(Unnamed{i, r.hash, true});
    } else if (steps[k].kind == TopStep::kBuiltIn) {
      i = identOf[k] = addIdent(builtInIdent(r, syntax::PrologMode::PrologGround, syntax::BindType::LetBound));
    } else {
      continue;
    }
    visible_->insertNew(i, r.hash).value = ScopeEntry{i, 0};
  }
  // Then the occurrences, on several threads: every step's is a node of
  // its own.
  std::vector<Recorded> recorded(partCount(n));
  forEachPart(n, [&](std::size_t part, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const Request& r = *requests[k];
      switch (steps[k].kind) {
        case TopStep::kBind:
          (*idents_)[identOf[k] - 1].valueInPlace().uniqueIdentId = uniqueIds[k];  // no one else holds it yet
          occur(Occurrences::kDefinition, r.nodeId, identOf[k], recorded[part]);
          break;
        case TopStep::kBuiltIn:
          occur(Occurrences::kDefinition, r.nodeId, identOf[k], recorded[part]);
          break;
        case TopStep::kUse:
          occur(Occurrences::kUse, r.nodeId, identOf[steps[k].target], recorded[part]);
          break;
        default:
          break;
      }
    }
  });
  for (const Recorded& r : recorded) recordLater(r);
  return std::nullopt;
}

void RenameState::reserve(std::size_t bindings) {
  support::reserveBacked(*idents_, bindings);
  support::reserveBacked(unnamed_, bindings);
}

RenameInfo RenameState::finish() {
  nameBindings();
  RenameInfo info;
  info.nameSupply = nameSupply_;
  info.localBindings = NameMap(visible_, idents_, 0, true);
  info.visible = NameMap(visible_, idents_, 0, false);
  info.identDefinition = NodeMap(occurrences_, Occurrences::kDefinition);
  info.identUse = NodeMap(occurrences_, Occurrences::kUse);
  info.usedNames = NameSet(usedNames_, idents_);
  // Set between the passes; a let sets them again for its declarations
  // and back.
  info.prologMode = syntax::PrologMode::PrologVariable;
  info.bindType = syntax::BindType::NotLetBound;
  return info;
}

}  // namespace tarnik::rename
