#include "xml/xml.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "support/string_literal.h"
#include "support/unicode.h"
#include "syntax/walk.h"

namespace tarnik::xml {

namespace {

using namespace syntax;
using Attrs = std::vector<Attribute>;

Element leaf(std::string_view name, Attrs attrs = {}) {
  return Element{std::string(name), std::move(attrs), {}};
}

void addNumber(Attrs& attrs, std::string_view name, std::int64_t n) {
  attrs.push_back(Attribute{std::string(name), std::to_string(n)});
}

// The location attributes of a labelled node or comment; none for the
// locations that carry no positions.
void addLocation(Attrs& attrs, const SrcLoc& loc) {
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, TokSpan>) {
          const AlexPosn end = computeEndPos(l.last);
          addNumber(attrs, "sLine", l.first.tokenStart.alexLine);
          addNumber(attrs, "sCol", l.first.tokenStart.alexCol);
          addNumber(attrs, "eLine", end.alexLine);
          addNumber(attrs, "eCol", end.alexCol);
          addNumber(attrs, "sPos", l.first.tokenStart.alexPos);
          // Negative or zero for the reversed span of a production that
          // consumed nothing.
          addNumber(attrs, "len",
                    std::int64_t{l.last.tokenStart.alexPos} + l.last.tokenLen -
                        l.first.tokenStart.alexPos);
        } else if constexpr (std::is_same_v<L, TokPos>) {
          addNumber(attrs, "sLine", l.tok.tokenStart.alexLine);
          addNumber(attrs, "sCol", l.tok.tokenStart.alexCol);
          addNumber(attrs, "sPos", l.tok.tokenStart.alexPos);
          addNumber(attrs, "len", l.tok.tokenLen);
        } else if constexpr (std::is_same_v<L, FixedLoc>) {
          addNumber(attrs, "sLine", l.fixedStartLine);
          addNumber(attrs, "sCol", l.fixedStartCol);
          addNumber(attrs, "eLine", l.fixedEndLine);
          addNumber(attrs, "eCol", l.fixedEndCol);
          addNumber(attrs, "sPos", l.fixedStartOffset);
          addNumber(attrs, "len", l.fixedLen);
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
  const std::string quoted = support::stringLiteral(utf8);
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

Element uniqueIdentElement(const UniqueIdent& u) {
  Attrs attrs;
  attrs.reserve(8);
  addNumber(attrs, "uniqueIdentId", u.uniqueIdentId);
  attrs.push_back(Attribute{"bindingSide",
                            "NodeId {unNodeId = " + std::to_string(u.bindingSide.unNodeId) + "}"});
  // A fixed placeholder: consumers match this text, not the binding's location.
  attrs.push_back(Attribute{"bindingLoc", "todo: bindingLoc"});
  attrs.push_back(Attribute{"idType", std::string(conName(u.idType))});
  attrs.push_back(Attribute{"realName", u.realName});
  attrs.push_back(Attribute{"newName", u.newName});
  attrs.push_back(Attribute{"prologMode", std::string(conName(u.prologMode))});
  attrs.push_back(Attribute{"bindType", std::string(conName(u.bindType))});
  return leaf("UniqueIdent", std::move(attrs));
}

template <class T>
Element toXml(const T& v, Attrs attrs = {});

template <class Range>
std::vector<Element> childrenOf(const Range& items) {
  std::vector<Element> children;
  children.reserve(items.size());
  for (const auto& x : items) children.push_back(toXml(x));
  return children;
}

// One element for any value of the tree. `attrs` are the attributes that
// come before the value's own: a label's node id and location.
template <class T>
Element toXml(const T& v, Attrs attrs) {
  if constexpr (std::is_same_v<T, std::pair<Comment, SrcLoc>>) {
    // A comment of the module: its location, then its text.
    return std::visit(
        [&](const auto& c) {
          addLocation(attrs, v.second);
          attrs.push_back(Attribute{"val", c.text});
          return leaf(std::decay_t<decltype(c)>::kName, std::move(attrs));
        },
        v.first.alt);
  } else if constexpr (std::is_same_v<T, mpz_class> || std::is_same_v<T, std::int64_t>) {
    if constexpr (std::is_same_v<T, mpz_class>) {
      attrs.push_back(Attribute{"val", v.get_str()});
    } else {
      addNumber(attrs, "val", v);
    }
    return leaf("Integer", std::move(attrs));
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A text is a sequence of characters.
    Element list = leaf("list", std::move(attrs));
    for (char32_t c : support::decodeUtf8(v).chars) list.children.push_back(leaf(characterName(c)));
    return list;
  } else if constexpr (IsVector<T>::value) {
    return Element{"list", std::move(attrs), childrenOf(v)};
  } else if constexpr (IsLabeled<T>::value) {
    Attrs label;
    label.reserve(8);
    addNumber(label, "nodeId", v.nodeId.unNodeId);
    addLocation(label, v.srcLoc);
    label.insert(label.end(), std::make_move_iterator(attrs.begin()),
                 std::make_move_iterator(attrs.end()));
    return toXml(*v.unLabel, std::move(label));
  } else if constexpr (std::is_same_v<T, Ident>) {
    return std::visit(
        [&](const auto& i) {
          using I = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<I, PlainIdent>) {
            attrs.push_back(Attribute{"unIdent", i.unIdent});
            return leaf("Ident", std::move(attrs));
          } else {
            Element e = leaf("UIdent", std::move(attrs));
            e.children.push_back(uniqueIdentElement(i.uniqueIdent));
            return e;
          }
        },
        v.alt);
  } else if constexpr (std::is_same_v<T, UniqueIdent>) {
    // Outside an identifier only in the forms the parser never builds.
    Element e = uniqueIdentElement(v);
    attrs.insert(attrs.end(), std::make_move_iterator(e.attributes.begin()),
                 std::make_move_iterator(e.attributes.end()));
    e.attributes = std::move(attrs);
    return e;
  } else if constexpr (std::is_same_v<T, bool>) {
    return leaf(v ? "True" : "False", std::move(attrs));
  } else if constexpr (IsOptional<T>::value) {
    if (!v) return leaf("Nothing", std::move(attrs));
    Element just = leaf("Just", std::move(attrs));
    just.children.push_back(toXml(*v));
    return just;
  } else if constexpr (IsPair<T>::value) {
    Element pair = leaf("(,)", std::move(attrs));
    pair.children.push_back(toXml(v.first));
    pair.children.push_back(toXml(v.second));
    return pair;
  } else if constexpr (IsMap<T>::value) {
    // The free-name maps of the annotated forms: their entries in key order.
    Element list = leaf("list", std::move(attrs));
    for (const auto& entry : v) list.children.push_back(toXml(entry));
    return list;
  } else if constexpr (IsBox<T>::value) {
    return toXml(*v, std::move(attrs));
  } else if constexpr (std::is_enum_v<T>) {
    return leaf(conName(v), std::move(attrs));
  } else if constexpr (SumType<T>) {
    return visitAlt(v, [&](const auto& a) { return toXml(a, std::move(attrs)); });
  } else {
    static_assert(AltType<T>, "no XML form for this type");
    // Every other alternative: its constructor name, one child per field.
    Element e = leaf(conName(v), std::move(attrs));
    e.children.reserve(std::tuple_size_v<decltype(v.fields())>);
    forEachField(v, [&](const auto& field) { e.children.push_back(toXml(field)); });
    return e;
  }
}

}  // namespace

Element moduleToXML(const std::vector<LDecl>& moduleDecls,
                    const std::vector<std::pair<Comment, SrcLoc>>& moduleComments,
                    const std::vector<std::string>& modulePragmas) {
  Element pragmas = leaf("modulePragmas");
  pragmas.children.reserve(modulePragmas.size());
  for (const std::string& p : modulePragmas) {
    pragmas.children.push_back(leaf("Pragma", {Attribute{"val", p}}));
  }
  Element root = leaf("Module");
  root.children.push_back(Element{"moduleDecls", {}, {toXml(moduleDecls)}});
  root.children.push_back(std::move(pragmas));
  root.children.push_back(Element{"moduleComments", {}, {toXml(moduleComments)}});
  return root;
}

Element astToXML(const LDecl& d) { return toXml(d); }
Element astToXML(const LExp& e) { return toXml(e); }
Element astToXML(const LPattern& p) { return toXml(p); }

}  // namespace tarnik::xml
