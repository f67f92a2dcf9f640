// The XML export of a syntax tree (--xmlOut).
//
// Every node becomes an element named after its alternative with one child
// per field; labelled nodes add their node id and location as attributes,
// and comments, integers, sequences and identifiers have forms of their own.
// The document text is built in full in memory; writing it is the caller's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "xml/element.h"

namespace tarnik::xml {

// The root element "Module" with the children "moduleDecls", "modulePragmas"
// and "moduleComments"; the marker of the module does not matter.
Element moduleToXML(const std::vector<syntax::LDecl>& moduleDecls,
                    const std::vector<std::pair<syntax::Comment, syntax::SrcLoc>>& moduleComments,
                    const std::vector<std::string>& modulePragmas);

template <class Phase>
Element moduleToXML(const syntax::Module<Phase>& m) {
  return moduleToXML(m.moduleDecls, m.moduleComments, m.modulePragmas);
}

// The element of one labelled node, as it stands inside a module's element.
Element astToXML(const syntax::LDecl& d);
Element astToXML(const syntax::LExp& e);
Element astToXML(const syntax::LPattern& p);

// The whole --xmlOut text: "<?xml version='1.0' ?>" directly followed by the
// module's element, with nothing after it. The same text as
// renderXmlDocument(moduleToXML(m)), written without building the tree.
std::string moduleToXMLDocument(
    const std::vector<syntax::LDecl>& moduleDecls,
    const std::vector<std::pair<syntax::Comment, syntax::SrcLoc>>& moduleComments,
    const std::vector<std::string>& modulePragmas);

template <class Phase>
std::string moduleToXMLDocument(const syntax::Module<Phase>& m) {
  return moduleToXMLDocument(m.moduleDecls, m.moduleComments, m.modulePragmas);
}

}  // namespace tarnik::xml
