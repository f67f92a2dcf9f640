#include "parser/pieces.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "parser/module.h"
#include "parser/primitives.h"
#include "support/big_stack.h"
#include "syntax/node_arena.h"
#include "syntax/walk.h"

namespace tarnik::parser {

namespace {

using lexer::PrimToken;
using lexer::Token;
using lexer::TokenVector;
using syntax::LDecl;

// Below this many tokens a piece is not worth its setting up.
constexpr std::size_t kLeastPieceTokens = std::size_t{1} << 13;
// Every piece after the first draws provisional ids from a range of its
// own below 0, below every real id; the ranges split [-2^31, 0) evenly.
// Ids of 32 bits keep every node small (syntax::PackedLabel) while it waits
// for its real id. A piece that needs more ids than its range holds fails,
// and the module is read as a whole.
std::int64_t idRange(std::size_t pieces) { return (std::int64_t{1} << 31) / static_cast<std::int64_t>(pieces); }
std::int64_t firstProvisionalId(std::size_t k, std::size_t pieces) {
  return -(std::int64_t{1} << 31) + static_cast<std::int64_t>(k - 1) * idRange(pieces);
}

// A cut: a newline followed, at the start of a line, by a token that can
// begin a top-level declaration. Only a guess: a piece must still end there.
bool isCut(const TokenInput& in, std::size_t i) {
  if (i + 1 >= in.size() || in.token(i).tokenClass != PrimToken::L_Newline) return false;
  const Token& next = in.token(i + 1);
  if (next.tokenStart.alexCol != 1) return false;
  switch (next.tokenClass) {
    case PrimToken::L_Ident:
    case PrimToken::T_channel:
    case PrimToken::T_datatype:
    case PrimToken::T_subtype:
    case PrimToken::T_nametype:
    case PrimToken::T_assert:
    case PrimToken::T_transparent:
    case PrimToken::T_print: return true;
    default: return false;
  }
}

// Up to pieces - 1 cuts, spread evenly over the tokens, ascending.
std::vector<std::size_t> findCuts(const TokenInput& in, std::size_t pieces) {
  std::vector<std::size_t> cuts =
      support::Parts::even(in.size(), pieces, 1, [&in](std::size_t i) { return isCut(in, i); }).cuts();
  cuts.pop_back();
  cuts.erase(cuts.begin());
  return cuts;
}

// Each piece's state on its own cache lines: its input's nesting counter
// changes at every nested production.
struct alignas(64) PieceInput {
  TokenInput in;
};

struct alignas(64) Piece {
  St start;                  // the state the whole parse would have at the piece's first declaration
  std::size_t end = 0;       // where its last declaration must end: the next cut, or the end of the input
  bool ok = false;
  std::vector<LDecl> decls;
  std::int64_t idsDrawn = 0;
  const Token* lastTok = nullptr;
};

// The declarations of one piece, as topDeclList reads them, up to its end.
void parsePiece(Piece& p) {
  const syntax::NodeArenaScope nodes;
  const ErrorItemsOff quiet;
  St st = p.start;
  const std::int64_t firstId = st.u.nodeIdSupply;
  for (;;) {
    Reply<LDecl> d = parseTopDecl(st);
    if (!d.ok) return;
    p.decls.push_back(std::move(*d.value));
    st = d.st;
    if (st.idx == p.end) break;
    // Anything but a newline before the end: the whole parse would stop or
    // fail here, or this piece ran past its cut.
    if (st.idx > p.end || st.atEnd() || st.next().tokenClass != PrimToken::L_Newline) return;
    st = tokenOfClass(PrimToken::L_Newline)(st).st;
  }
  st.in->endIfTooDeep();
  p.idsDrawn = st.u.nodeIdSupply - firstId;
  p.lastTok = st.u.lastTok;
  p.ok = true;
}


bool allRead(const std::vector<Piece>& ps) {
  return std::all_of(ps.begin(), ps.end(), [](const Piece& p) { return p.ok; });
}

// Runs work(piece) for every piece from `from` on up to one thread per
// processor (pieces differ in cost, so there are more pieces than threads).
template <class F>
void forEachPiece(std::vector<Piece>& ps, std::size_t from, F work) {
  support::runPartsOnLargeStack(ps.size() - from, support::processorCount(), [&](std::size_t k) { work(from + k); });
}

// Reads every piece, then, if all succeeded, moves each piece's ids into
// place: after the ids that the pieces before it drew (a piece's trees are
// its own until they are joined). False when any piece could not be read,
// for whatever reason.
bool readPieces(std::vector<Piece>& ps, std::int64_t firstId) {
  try {
    forEachPiece(ps, 0, [&](std::size_t k) { parsePiece(ps[k]); });
    if (!allRead(ps)) return false;
    for (std::size_t k = 1; k < ps.size(); ++k)
      if (ps[k].idsDrawn > idRange(ps.size())) return false;
    std::vector<std::int64_t> firstIds(ps.size(), firstId);
    for (std::size_t k = 1; k < ps.size(); ++k) firstIds[k] = firstIds[k - 1] + ps[k - 1].idsDrawn;
    forEachPiece(ps, 1, [&](std::size_t k) {
      const std::int64_t base = firstProvisionalId(k, ps.size());
      syntax::shiftFreshNodeIds(ps[k].decls, base, base + idRange(ps.size()), firstIds[k] - base);
    });
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

std::size_t pieceCountFor(std::size_t tokenCount) {
  return std::clamp<std::size_t>(tokenCount / kLeastPieceTokens, 1, 4 * support::processorCount());
}

std::optional<syntax::Module<syntax::FromParser>> parseModuleInPieces(const TokenInput& in, const PState& start,
                                                                      const TokenVector& unfiltered,
                                                                      std::size_t pieces) {
  const std::vector<std::size_t> cuts = findCuts(in, pieces);
  if (cuts.empty()) return std::nullopt;

  // Every piece reads all tokens through its own input: the memo tables and
  // the nesting counter of an input belong to one parse.
  std::vector<PieceInput> inputs;
  inputs.reserve(cuts.size() + 1);
  for (std::size_t k = 0; k <= cuts.size(); ++k) inputs.push_back(PieceInput{TokenInput::sameTokensAs(in)});

  const St origin = startState(inputs[0].in, start);
  const Token& first = peekToken(origin);
  std::vector<Piece> ps(cuts.size() + 1);
  {
    const ErrorItemsOff quiet;
    ps[0].start = skipMany(tokenOfClass(PrimToken::L_Newline))(origin).st;
  }
  for (std::size_t k = 0; k < ps.size(); ++k) {
    if (k > 0) {
      // Just after the cut's newline, as the separator leaves the state.
      St at = startState(inputs[k].in, start);
      at.idx = static_cast<std::uint32_t>(cuts[k - 1]);
      at.u.nodeIdSupply = firstProvisionalId(k, ps.size());
      ps[k].start = tokenOfClass(PrimToken::L_Newline)(at).st;
    }
    ps[k].end = k < cuts.size() ? cuts[k] : in.size();
  }
  // The comments and pragmas are read from the tokens while the pieces are
  // parsed.
  ModuleNotes notes;
  std::exception_ptr notesFailed;
  bool read = false;
  {
    std::jthread notesReader([&] {
      try {
        notes = moduleNotes(unfiltered);
      } catch (...) {
        notesFailed = std::current_exception();
      }
    });
    read = readPieces(ps, start.nodeIdSupply);
  }
  // Each input's memo tables hold the replies its piece read, many of them:
  // dropped on several threads, as they were filled.
  support::runPartsOnLargeStack(inputs.size(), support::processorCount(),
                                [&](std::size_t k) { inputs[k].in.grammarMemo.reset(); });
  if (!read) return std::nullopt;
  if (notesFailed) std::rethrow_exception(notesFailed);

  std::vector<LDecl> decls;
  std::size_t total = 0;
  for (const Piece& p : ps) total += p.decls.size();
  decls.reserve(total);
  for (Piece& p : ps) std::move(p.decls.begin(), p.decls.end(), std::back_inserter(decls));
  return finishModule(std::move(decls), first, *ps.back().lastTok, std::move(notes));
}

}  // namespace tarnik::parser
