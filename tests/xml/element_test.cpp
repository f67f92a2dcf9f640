// The compact writer: exact text of elements and attribute values.
#include "xml/element.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tarnik::xml {
namespace {

struct EscapeCase {
  const char* what;
  std::string value;
  std::string expected;
};

TEST(AttributeEscape, WritesEachCharacterClassAsSpecified) {
  const EscapeCase cases[] = {
      {"plain ASCII and blank", "ab c_1", "ab c_1"},
      {"markup characters", "a<b>c&d\"e'f", "a&lt;b&gt;c&amp;d&quot;e&#39;f"},
      {"an existing reference is escaped again", "&lt;", "&amp;lt;"},
      {"line feed stays raw", "a\nb", "a\nb"},
      {"tab and carriage return", "a\tb\r\n", "a&#9;b&#13;\n"},
      {"other ASCII controls", std::string("\0\x01\x1f\x7f", 4), "&#0;&#1;&#31;&#127;"},
      {"letter beyond ASCII", "\xCE\xBB", "\xCE\xBB"},                 // U+03BB
      {"combining mark", "e\xCC\x81", "e\xCC\x81"},                    // U+0301
      {"no-break space is a space separator", "\xC2\xA0", "\xC2\xA0"},  // U+00A0
      {"symbol outside the BMP", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"C1 control", "\xC2\x85", "&#133;"},                            // U+0085
      {"format character", "a\xE2\x80\x8B" "b", "a&#8203;b"},          // U+200B
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "&#8232;&#8233;"},
      {"private use", "\xEE\x80\x80", "&#57344;"},                     // U+E000
      {"unassigned", "\xCD\xB8", "&#888;"},                            // U+0378
      {"unicode arrow", "\xE2\x86\x92", "\xE2\x86\x92"},               // U+2192
  };
  for (const auto& c : cases) {
    std::string out;
    appendEscapedAttribute(out, c.value);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

// Values far longer than the room the writer makes at a time, appended
// after text already there: every piece lands once and in order.
TEST(AttributeEscape, AppendsLongValuesWhole) {
  const EscapeCase cases[] = {
      {"plain ASCII", "abc", "abc"},
      {"markup and controls", "a<\x01&", "a&lt;&#1;&amp;"},
      {"beyond ASCII among markup", "\xCE\xBB<b\x7f\xC2\x85", "\xCE\xBB&lt;b&#127;&#133;"},
  };
  for (const auto& c : cases) {
    for (int repeat : {1, 100, 20000}) {
      std::string value;
      std::string expected = "prefix ";
      for (int i = 0; i < repeat; ++i) {
        value += c.value;
        expected += c.expected;
      }
      std::string out = "prefix ";
      appendEscapedAttribute(out, value);
      EXPECT_TRUE(out == expected) << c.what << " x" << repeat;
      EXPECT_EQ(renderElement(Element{"e", {{"v", value}}, {Element{"f", {}, {}}}}),
                "<e v=\"" + expected.substr(7) + "\"><f /></e>")
          << c.what << " x" << repeat << ", in an element";
    }
  }
}

// Written to a list of strings, the text goes on in new strings where the
// last one's room runs out, and never moves: the strings in order hold every
// element once, as one string would. 70 MB takes more than one new string.
TEST(ElementWriter, WritesToAListOfStringsInOrder) {
  std::deque<std::string> blocks(1);
  blocks.back().reserve(1000);
  const char* const firstData = blocks.front().data();
  std::string expected;
  {
    XmlWriter w(blocks);
    w.open("list");
    for (int i = 0; expected.size() < (std::size_t{70} << 20); ++i) {
      const std::string value(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
      w.open("e");
      w.attribute("v", value);
      w.numberAttribute("n", i);
      w.close();
      expected += "<e v=\"" + value + "\" n=\"" + std::to_string(i) + "\" />";
    }
    w.close();
  }
  expected = "<list>" + expected + "</list>";
  std::string joined;
  for (const std::string& b : blocks) joined += b;
  EXPECT_TRUE(joined == expected);
  EXPECT_GE(blocks.size(), 3u);
  EXPECT_EQ(blocks.front().data(), firstData);
  EXPECT_LE(blocks.front().size(), 1000u);
}

TEST(ElementWriter, WritesTheCompactForm) {
  const Element pragma{"Pragma", {{"val", "x<y"}}, {}};
  const Element tree{"Module",
                     {},
                     {Element{"moduleDecls", {}, {Element{"list", {}, {}}}},
                      Element{"modulePragmas", {}, {pragma}},
                      Element{"(,)", {{"b", "2"}, {"a", "1"}}, {Element{"'\\''", {}, {}}}}}};
  EXPECT_EQ(renderElement(Element{"list", {}, {}}), "<list />");
  EXPECT_EQ(renderElement(pragma), "<Pragma val=\"x&lt;y\" />");
  EXPECT_EQ(renderXmlDocument(tree),
            "<?xml version='1.0' ?><Module><moduleDecls><list /></moduleDecls>"
            "<modulePragmas><Pragma val=\"x&lt;y\" /></modulePragmas>"
            "<(,) b=\"2\" a=\"1\"><'\\'' /></(,)></Module>");
}

// Names of every length from none to well past the longest in the export
// come out unchanged as element and attribute names.
TEST(ElementWriter, WritesNamesOfAnyLengthUnchanged) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (std::size_t n = 0; n <= 48; ++n) {
    const std::string name = letters.substr(0, n);
    const Element e{name, {{name, "v"}}, {Element{name, {}, {}}}};
    EXPECT_EQ(renderElement(e), "<" + name + " " + name + "=\"v\"><" + name + " /></" + name + ">") << n;
  }
}

TEST(ElementWriter, HandlesVeryDeepTrees) {
  constexpr int kDepth = 200000;
  Element e{"leaf", {}, {}};
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Element> children;
    children.push_back(std::move(e));
    e = Element{"n", {}, std::move(children)};
  }
  const std::string text = renderElement(e);
  EXPECT_EQ(text.size(), kDepth * std::string("<n></n>").size() + std::string("<leaf />").size());
  EXPECT_EQ(text.substr(0, 6), "<n><n>");
  // Tear the chain down iteratively so the destructor does not recurse.
  while (!e.children.empty()) {
    Element next = std::move(e.children.front());
    e = std::move(next);  // the old node now holds only a moved-from child
  }
}

}  // namespace
}  // namespace tarnik::xml
