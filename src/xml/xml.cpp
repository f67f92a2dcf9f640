#include "xml/xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/big_stack.h"
#include "support/fatal.h"
#include "support/string_literal.h"
#include "support/unicode.h"
#include "syntax/walk.h"

namespace tarnik::xml {

namespace {

using namespace syntax;

// The export walks the tree once and reports each element to a sink: one
// sink builds the element tree, the other writes the document text
// directly, so both give the same elements by construction.

// One attribute: its text, written escaped, or an integer, which needs no
// escapes and is formatted only where it is written.
struct Attr {
  std::string_view name;
  std::string_view text;
  std::int64_t number;
  bool isNumber;
};
using Attrs = std::span<const Attr>;

Attr textAttr(std::string_view name, std::string_view text) { return Attr{name, text, 0, false}; }
Attr numberAttr(std::string_view name, std::int64_t number) { return Attr{name, {}, number, true}; }

// The few attributes of one element, gathered before its name is known.
class AttrList {
 public:
  AttrList() {}  // the slots are filled one by one as attributes are added
  AttrList(const AttrList&) = delete;
  AttrList& operator=(const AttrList&) = delete;

  void add(std::string_view name, std::string_view value) { next() = textAttr(name, value); }
  void add(Attrs more) {
    for (const Attr& a : more) next() = a;
  }
  void addNumber(std::string_view name, std::int64_t n) { next() = numberAttr(name, n); }
  Attrs view() const { return Attrs(attrs_, size_); }

 private:
  Attr& next() {
    // At most a label's seven attributes and a payload's own eight occur.
    if (size_ == kCapacity) support::fatalError("internal error: too many XML attributes");
    return *std::construct_at(&attrs_[size_++]);
  }

  static constexpr std::size_t kCapacity = 16;
  static_assert(std::is_trivially_destructible_v<Attr>, "the slots are never destroyed");
  union {
    Attr attrs_[kCapacity];
  };
  std::size_t size_ = 0;
};

// The location attributes of a labelled node or comment; none for the
// locations that carry no positions.
void addLocation(AttrList& attrs, const SrcLoc& loc, EndPositions& ends) {
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, TokSpan>) {
          const AlexPosn end = ends.of(l.last());
          attrs.addNumber("sLine", l.first().tokenStart.alexLine);
          attrs.addNumber("sCol", l.first().tokenStart.alexCol);
          attrs.addNumber("eLine", end.alexLine);
          attrs.addNumber("eCol", end.alexCol);
          attrs.addNumber("sPos", l.first().tokenStart.alexPos);
          // Zero or negative for the reversed span of a production that
          // consumed nothing.
          attrs.addNumber("len", std::int64_t{l.last().tokenStart.alexPos} + l.last().tokenLen -
                                     l.first().tokenStart.alexPos);
        } else if constexpr (std::is_same_v<L, TokPos>) {
          attrs.addNumber("sLine", l.tok().tokenStart.alexLine);
          attrs.addNumber("sCol", l.tok().tokenStart.alexCol);
          attrs.addNumber("sPos", l.tok().tokenStart.alexPos);
          attrs.addNumber("len", l.tok().tokenLen);
        } else if constexpr (std::is_same_v<L, FixedLoc>) {
          attrs.addNumber("sLine", l.fixedStartLine);
          attrs.addNumber("sCol", l.fixedStartCol);
          attrs.addNumber("eLine", l.fixedEndLine);
          attrs.addNumber("eCol", l.fixedEndCol);
          attrs.addNumber("sPos", l.fixedStartOffset);
          attrs.addNumber("len", l.fixedLen);
        }
      },
      loc.alt);
}

// The element name of one character: its escape form between single quotes
// ('a', '\'', '\n', '\DEL', '\955'). The escapes are those of a quoted
// text of one character, except for the two quote characters.
std::string characterName(char32_t c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string utf8;
  support::appendUtf8(utf8, c);
  // The literal's double quotes give way to single ones.
  std::string name = support::stringLiteral(utf8);
  name.front() = '\'';
  name.back() = '\'';
  return name;
}

// Builds the element tree.
class TreeSink {
 public:
  EndPositions ends;

  void open(std::string_view name, Attrs prefix, Attrs own = {}) {
    Element e{std::string(name), {}, {}};
    e.attributes.reserve(prefix.size() + own.size());
    for (Attrs part : {prefix, own}) {
      for (const Attr& a : part) e.attributes.push_back(Attribute{std::string(a.name), text(a)});
    }
    open_.push_back(std::move(e));
  }
  void close() {
    Element e = std::move(open_.back());
    open_.pop_back();
    if (open_.empty()) {
      root_ = std::move(e);
    } else {
      open_.back().children.push_back(std::move(e));
    }
  }
  Element take() { return std::move(root_); }

 private:
  static std::string text(const Attr& a) {
    if (!a.isNumber) return std::string(a.text);
    std::array<char, 24> digits;
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), a.number).ptr;
    return std::string(digits.data(), end);
  }

  std::vector<Element> open_;  // the elements being built, innermost last
  Element root_;
};

// Writes the document text.
class TextSink {
 public:
  EndPositions ends;

  explicit TextSink(std::string& out) : w_(out) {}
  explicit TextSink(std::deque<std::string>& blocks) : w_(blocks) {}
  void open(std::string_view name, Attrs prefix, Attrs own = {}) {
    w_.open(name);
    for (Attrs part : {prefix, own}) {
      for (const Attr& a : part) {
        if (a.isNumber) {
          w_.numberAttribute(a.name, a.number);
        } else {
          w_.attribute(a.name, a.text);
        }
      }
    }
  }
  void close() { w_.close(); }
  void children(std::string_view text) { w_.children(text); }

 private:
  XmlWriter w_;
};

template <class Sink>
void leaf(Sink& sink, std::string_view name, Attrs prefix, Attrs own = {}) {
  sink.open(name, prefix, own);
  sink.close();
}

template <class Sink>
void uniqueIdent(Sink& sink, const UniqueIdent& u, Attrs prefix) {
  AttrList attrs;
  attrs.addNumber("uniqueIdentId", u.uniqueIdentId);
  const std::string side = "NodeId {unNodeId = " + std::to_string(u.bindingSide.unNodeId) + "}";
  attrs.add("bindingSide", side);
  // A fixed placeholder: consumers match this text, not the binding's location.
  attrs.add("bindingLoc", "todo: bindingLoc");
  attrs.add("idType", conName(u.idType));
  attrs.add("realName", u.realName);
  attrs.add("newName", u.newName);
  attrs.add("prologMode", conName(u.prologMode));
  attrs.add("bindType", conName(u.bindType));
  leaf(sink, "UniqueIdent", prefix, attrs.view());
}

// One element for any value of the tree, reported to `sink`. `prefix` holds
// the attributes that come before the value's own: a label's node id and
// location.
template <class T, class Sink>
void emit(const T& v, Sink& sink, Attrs prefix = {}) {
  if constexpr (std::is_same_v<T, std::pair<Comment, SrcLoc>>) {
    // A comment of the module: its location, then its text.
    visitAlt(v.first, [&](const auto& c) {
      AttrList attrs;
      addLocation(attrs, v.second, sink.ends);
      attrs.add("val", c.text);
      leaf(sink, std::decay_t<decltype(c)>::kName, prefix, attrs.view());
    });
  } else if constexpr (std::is_same_v<T, mpz_class>) {
    // Nearly every literal fits a machine word, written without GMP's text.
    if (v.fits_slong_p()) return emit(std::int64_t{v.get_si()}, sink, prefix);
    const std::string digits = v.get_str();
    const Attr val = textAttr("val", digits);
    leaf(sink, "Integer", prefix, Attrs(&val, 1));
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    const Attr val = numberAttr("val", v);
    leaf(sink, "Integer", prefix, Attrs(&val, 1));
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A text is a sequence of characters.
    sink.open("list", prefix);
    for (char32_t c : support::decodeUtf8(v).chars) leaf(sink, characterName(c), {});
    sink.close();
  } else if constexpr (IsVector<T>::value) {
    sink.open("list", prefix);
    for (const auto& x : v) emit(x, sink);
    sink.close();
  } else if constexpr (IsLabeled<T>::value) {
    AttrList label;
    label.addNumber("nodeId", v.nodeId().unNodeId);
    addLocation(label, v.srcLoc(), sink.ends);
    label.add(prefix);
    emit(v.unLabel(), sink, label.view());
  } else if constexpr (std::is_same_v<T, Ident>) {
    visitAlt(v, [&](const auto& i) {
      if constexpr (std::is_same_v<std::decay_t<decltype(i)>, PlainIdent>) {
        const Attr name = textAttr("unIdent", *i.unIdent);
        leaf(sink, "Ident", prefix, Attrs(&name, 1));
      } else {
        sink.open("UIdent", prefix);
        uniqueIdent(sink, *i.uniqueIdent, {});
        sink.close();
      }
    });
  } else if constexpr (std::is_same_v<T, UniqueIdent>) {
    // Outside an identifier only in the forms the parser never builds.
    uniqueIdent(sink, v, prefix);
  } else if constexpr (std::is_same_v<T, bool>) {
    leaf(sink, v ? "True" : "False", prefix);
  } else if constexpr (IsOptional<T>::value) {
    if (!v) return leaf(sink, "Nothing", prefix);
    sink.open("Just", prefix);
    emit(*v, sink);
    sink.close();
  } else if constexpr (IsPair<T>::value) {
    sink.open("(,)", prefix);
    emit(v.first, sink);
    emit(v.second, sink);
    sink.close();
  } else if constexpr (IsMap<T>::value) {
    // The free-name maps of the annotated forms: their entries in key order.
    sink.open("list", prefix);
    for (const auto& entry : v) emit(entry, sink);
    sink.close();
  } else if constexpr (IsBox<T>::value) {
    emit(*v, sink, prefix);
  } else if constexpr (std::is_enum_v<T>) {
    leaf(sink, conName(v), prefix);
  } else if constexpr (SumType<T>) {
    visitAlt(v, [&](const auto& a) { emit(a, sink, prefix); });
  } else {
    static_assert(AltType<T>, "no XML form for this type");
    // Every other alternative: its constructor name, one child per field.
    sink.open(conName(v), prefix);
    forEachField(v, [&](const auto& field) { emit(field, sink); });
    sink.close();
  }
}

std::size_t documentSizeHint(std::span<const LDecl> decls);

// The declarations' elements, as emit writes them inside their list, in
// runs written on several threads (with large stacks, as trees may be
// deep): no element's text depends on what stands before it. Each run's
// text is a list of strings that, one after another, hold it. None for a
// short list.
using RunText = std::deque<std::string>;
std::vector<RunText> declarationRuns(const std::vector<LDecl>& decls) {
  const support::Parts runs(decls.size(), 2048);
  if (runs.count() == 1) return {};
  std::vector<RunText> texts(runs.count());
  runs.run([&](std::size_t k, std::size_t from, std::size_t to) {
    const std::span<const LDecl> run(decls.data() + from, decls.data() + to);
    texts[k].emplace_back().reserve(documentSizeHint(run));
    TextSink part(texts[k]);
    for (const LDecl& d : run) emit(d, part);
  });
  return texts;
}

// `runs`, when given and not empty, are the declarations' elements already
// written (declarationRuns); they are moved into the document, each string
// released once it is copied.
template <class Sink>
void emitModule(Sink& sink, const std::vector<LDecl>& moduleDecls,
                const std::vector<std::pair<Comment, SrcLoc>>& moduleComments,
                const std::vector<std::string>& modulePragmas, std::vector<RunText>* runs = nullptr) {
  sink.open("Module", {});
  sink.open("moduleDecls", {});
  if constexpr (std::is_same_v<Sink, TextSink>) {
    if (runs != nullptr && !runs->empty()) {
      sink.open("list", {});
      for (RunText& run : *runs) {
        for (std::string& t : run) {
          sink.children(t);
          std::string().swap(t);
        }
      }
      sink.close();
    } else {
      emit(moduleDecls, sink);
    }
  } else {
    emit(moduleDecls, sink);
  }
  sink.close();
  // The pragma texts stand directly in their element, without a list.
  sink.open("modulePragmas", {});
  for (const std::string& p : modulePragmas) {
    const Attr val = textAttr("val", p);
    leaf(sink, "Pragma", {}, Attrs(&val, 1));
  }
  sink.close();
  sink.open("moduleComments", {});
  emit(moduleComments, sink);
  sink.close();
  sink.close();
}

// Room for the document of these declarations: the text is some twenty
// times as long as the source it describes. Reserving it at once saves the
// copies of a growing string; a guess that is off (declarations from
// included files, no locations) only costs those copies again.
std::size_t documentSizeHint(std::span<const LDecl> decls) {
  if (decls.empty()) return 0;
  const SrcLoc front = decls.front().srcLoc();
  const SrcLoc back = decls.back().srcLoc();
  const auto* first = std::get_if<TokSpan>(&front.alt);
  const auto* last = std::get_if<TokSpan>(&back.alt);
  if (first == nullptr || last == nullptr) return 0;
  const std::int64_t chars =
      std::int64_t{last->last().tokenStart.alexPos} + last->last().tokenLen - first->first().tokenStart.alexPos;
  constexpr std::int64_t kMaxHint = std::int64_t{1} << 30;
  return chars > 0 ? static_cast<std::size_t>(std::min(chars * 24, kMaxHint)) : 0;
}

template <class T>
Element toElement(const T& v) {
  TreeSink sink;
  emit(v, sink);
  return sink.take();
}

}  // namespace

Element moduleToXML(const std::vector<LDecl>& moduleDecls,
                    const std::vector<std::pair<Comment, SrcLoc>>& moduleComments,
                    const std::vector<std::string>& modulePragmas) {
  TreeSink sink;
  emitModule(sink, moduleDecls, moduleComments, modulePragmas);
  return sink.take();
}

std::string moduleToXMLDocument(const std::vector<LDecl>& moduleDecls,
                                const std::vector<std::pair<Comment, SrcLoc>>& moduleComments,
                                const std::vector<std::string>& modulePragmas) {
  // A long list of declarations is written first, in runs; the document is
  // then made once, at its size (the comments' part estimated).
  std::vector<RunText> runs = declarationRuns(moduleDecls);
  std::size_t size = kXmlHeader.size();
  if (runs.empty()) {
    size += documentSizeHint(moduleDecls);
  } else {
    size += 256;
    for (const RunText& run : runs)
      for (const std::string& t : run) size += t.size();
    // A text is written one element per character.
    for (const auto& c : moduleComments) size += 160 + 48 * std::visit([](const auto& k) { return k.text.size(); }, c.first.alt);
    for (const std::string& p : modulePragmas) size += 32 + 6 * p.size();  // an attribute
  }
  std::string out;
  out.reserve(size);
  out += kXmlHeader;
  {
    TextSink sink(out);  // `out` holds the whole document once the sink is gone
    emitModule(sink, moduleDecls, moduleComments, modulePragmas, &runs);
  }
  return out;
}

Element astToXML(const LDecl& d) { return toElement(d); }
Element astToXML(const LExp& e) { return toElement(e); }
Element astToXML(const LPattern& p) { return toElement(p); }

}  // namespace tarnik::xml
