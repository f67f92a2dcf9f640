// Every corpus file that parses gets a document, the same whether written
// directly or rendered from the element tree; the documents that hold only
// well-formed XML by construction are checked with xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "xml_test_util.h"

namespace tarnik::xml {
namespace {

namespace fs = std::filesystem;

// Pairs and characters become elements named "(,)" and "'c'", which are not
// XML names; a reference to a control character other than tab, line feed
// and carriage return (from a comment, say) is not allowed in XML either.
// Every other document of the export is well-formed XML.
bool isWellFormedByConstruction(const std::string& doc) {
  if (doc.find("<(,)") != std::string::npos || doc.find("<'") != std::string::npos) return false;
  for (std::size_t at = doc.find("&#"); at != std::string::npos; at = doc.find("&#", at + 2)) {
    const unsigned long code = std::strtoul(doc.c_str() + at + 2, nullptr, 10);
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) return false;
  }
  return true;
}

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS)) {
    if (e.is_regular_file() && e.path().filename() != "README.md" && e.path().filename() != "SOURCES.tsv") {
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CorpusDocuments, ParsedFilesGiveWellFormedDocuments) {
  if (!fs::is_directory(TARNIK_CORPUS)) GTEST_SKIP() << "no corpus at " << TARNIK_CORPUS;
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";

  const fs::path outDir = fs::path(TARNIK_BINARY_DIR) / "xml_corpus_documents";
  fs::remove_all(outDir);
  fs::create_directories(outDir);
  int parsed = 0;
  int checked = 0;
  std::string listed;
  for (const fs::path& src : corpusFiles()) {
    std::optional<testing::Documents> docs;
    try {
      docs = testing::xmlDocumentsOfFile(src.string());
    } catch (const lexer::LexException&) {
      continue;  // the lexer's corpus test lists these files
    } catch (const support::IoError&) {
      continue;  // an include that is not in the corpus
    }
    if (!docs) continue;
    ++parsed;
    const std::string& doc = docs->written;
    ASSERT_TRUE(doc == docs->fromTree) << src << ": the element tree renders differently";
    ASSERT_EQ(doc.rfind(std::string(kXmlHeader) + "<Module><moduleDecls>", 0), 0u) << src;
    if (!isWellFormedByConstruction(doc)) continue;
    const fs::path out = outDir / (std::to_string(parsed) + ".xml");
    std::ofstream(out, std::ios::binary) << doc;
    listed += " '" + out.string() + "'";
    ++checked;
  }
  std::printf("%d corpus files parsed, %d documents checked with xmllint\n", parsed, checked);
  ASSERT_GT(parsed, 0);
  ASSERT_FALSE(listed.empty());
  const fs::path log = outDir / "xmllint.log";
  const int status = std::system(("xmllint --noout --nonet" + listed + " >'" + log.string() + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << testing::readBytes(log.string());
}

}  // namespace
}  // namespace tarnik::xml
