// The documents of a source file for the XML tests, produced from the token
// list and module exactly as --xmlOut produces them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/parsed.h"
#include "support/big_stack.h"
#include "xml/xml.h"

namespace tarnik::xml::testing {

using test_support::readBytes;

// The --xmlOut document of a file, written directly and rendered from the
// element tree; nothing when the file does not parse. Runs on the large
// stack, as the front end does.
struct Documents {
  std::string written;
  std::string fromTree;
};

inline std::optional<Documents> xmlDocumentsOfFile(const std::string& path) {
  return support::withLargeStack([&]() -> std::optional<Documents> {
    const std::unique_ptr<test_support::Parsed> p = test_support::parseFile(path);
    const test_support::ParserModule* m = p->module();
    if (m == nullptr) return std::nullopt;
    return Documents{moduleToXMLDocument(*m), renderXmlDocument(moduleToXML(*m))};
  });
}

}  // namespace tarnik::xml::testing
