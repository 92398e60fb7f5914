/*
 * Tests XMLParser, which yields one node per ReadNextNode call until the input ends or fails;
 * HasFailed, GetErrorText and CurrentLine then report the outcome. Input comes from OpenBuffer, or
 * from OpenFile through a PakInterface, so archive entries parse like disk files. Describe
 * flattens each node to a string so that whole sequences compare at once. The cases cover
 * attribute syntax, text white space and entities, comments, error messages with their line, and
 * the UTF-8 mark.
 */
#include "engine/resources/xml/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resources/pak/pak_interface.h"
#include "engine/resources/pak/pak_writer.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

// One node as "type|section|value|instruction|name=value,..." for compact checks.
std::string Describe(const XmlNode& n) {
  // Attributes follow attributeOrder, so a name's first appearance sets its place. In the expected
  // strings, type 1 is a start tag, 2 an end tag, 3 text, 4 a "<?...?>" instruction and 5 a
  // comment.
  std::string s = std::to_string(n.type) + "|" + n.section + "|" + n.value + "|" + n.instruction + "|";
  for (size_t i = 0; i < n.attributeOrder.size(); ++i) {
    const std::string& name = n.attributeOrder[i];
    s += (i ? "," : "") + name + "=" + n.attributes.at(name);
  }
  return s;
}

struct Parsed {
  std::vector<std::string> nodes;
  bool failed = false;
  std::string error;
  int line = 0;
};

Parsed ReadAllNodes(XMLParser& parser) {
  Parsed p;
  XmlNode node;
  while (parser.ReadNextNode(&node)) p.nodes.push_back(Describe(node));
  // The state is read after the loop, so it tells why ReadNextNode stopped: a clean end or a
  // failure.
  p.failed = parser.HasFailed();
  p.error = parser.GetErrorText();
  p.line = parser.CurrentLine();
  return p;
}

Parsed Parse(const std::string& text) {
  XMLParser parser;
  parser.OpenBuffer("test.xml", text);
  return ReadAllNodes(parser);
}

using Nodes = std::vector<std::string>;

TEST(XMLParser, TagsAttributesAndSections) {
  // A node's section is the path of open tags above it, and an end node's section includes its own
  // tag. "<Empty/>" gives both a start node and an end node. Spaces around '=' are allowed, a name
  // without '=' gets an empty value, and single quotes stay part of the value instead of quoting
  // it.
  Parsed p = Parse(
      "<?xml version=\"1.0\"?>\n"
      "<Root a=\"1\" b = two c>\n"
      "  <Image id=\"X\" path=\"a b/>c\"/>\n"
      "  <Empty/>\n"
      "  <Flag on/>\n"
      "  <Val v=x/>\n"
      "  <Dup k=\"1\" k=\"2\" j='q'></Dup>\n"
      "  <Ratio r=1/2 s=/x></Ratio>\n"
      "</Root>\n");
  EXPECT_FALSE(p.failed) << p.error;
  Nodes expected = {
      "4||xml| version=\"1.0\"|",
      "1||Root||a=1,b=two,c=",
      "1|Root|Image||id=X,path=a b/>c",  // quotes protect spaces, ">" and "/"
      "2|Root/Image|Image||",
      "1|Root|Empty||",
      "2|Root/Empty|Empty||",
      "1|Root|Flag||on=",
      "2|Root/Flag|Flag||",
      "1|Root|Val||v=x",                 // "/" at the end of an unquoted value closes
      "2|Root/Val|Val||",
      "1|Root|Dup||k=2,j='q'",           // a repeated name keeps its last value
      "2|Root/Dup|Dup||",
      "1|Root|Ratio||r=1/2,s=/x",        // a "/" inside a value does not close the tag
      "2|Root/Ratio|Ratio||",
      "2|Root|Root||",
  };
  EXPECT_EQ(p.nodes, expected);
  EXPECT_EQ(p.line, 10);
}

TEST(XMLParser, EmptyQuotedValueDoesNotSwallowTheNextAttribute) {
  Parsed p = Parse("<Font bold=\"\" shadow=\"\" id=\"F\"/>");
  EXPECT_FALSE(p.failed) << p.error;
  ASSERT_FALSE(p.nodes.empty());
  EXPECT_EQ(p.nodes[0], "1||Font||bold=,shadow=,id=F");
}

TEST(XMLParser, TextCollapsesWhiteSpaceAndDecodesEntities) {
  // Text white space collapses to single spaces and is trimmed at both ends. &nbsp; decodes to a
  // space and &cr; to a newline. An unknown entity becomes '&', and a '&' with no ';' after it
  // stays as it is.
  Parsed p = Parse("<t>\n   one   two\n\n three  </t><e>a &amp; b &bogus; c &lt;&gt;&quot;&apos;&nbsp;&cr; d & e</e>"
                   "<q>say \"hi  there\" ok</q>");
  EXPECT_FALSE(p.failed) << p.error;
  Nodes expected = {
      "1||t||",
      "3|t|one two three||",
      "2|t|t||",
      "1||e||",
      "3|e|a & b & c <>\"' \n d & e||",
      "2|e|e||",
      "1||q||",
      "3|q|say \"hi  there\" ok||",  // quotes in text are kept, and protect the spaces
      "2|q|q||",
  };
  EXPECT_EQ(p.nodes, expected);
  EXPECT_EQ(p.line, 4) << "three newlines counted";
  EXPECT_EQ(DecodeXmlEntities("a&b"), "a&b") << "no ';' after '&' keeps it";
  EXPECT_EQ(DecodeXmlEntities("&amp;amp;"), "&amp;") << "decoding continues after the ';'";
  EXPECT_EQ(DecodeXmlEntities("x &unknown; y"), "x & y");
}

TEST(XMLParser, CommentsAreSkippedUnlessAllowed) {
  // The first comment hides '<', a quote and "--" until "-->".
  const std::string text = "<!-- a <b> \"c -- d --><x/><!--nospace--></x>";
  Parsed p = Parse(text);
  // A comment needs white space after "<!--"; without it the text starts a tag.
  EXPECT_EQ(p.nodes, (Nodes{"1||x||", "2|x|x||", "1||!--nospace--||"}));
  EXPECT_TRUE(p.failed);
  // "<!--nospace-->" became a start tag of that name, so the following "</x>" does not match it.
  EXPECT_EQ(p.error, "End 'x' Doesn't Match Start '!--nospace--'");

  XMLParser parser;
  // With comments allowed, each comment becomes a type 5 node. Its value is the text after the
  // newline that follows "<!--", with the inner "--" and the final newline kept.
  parser.SetAllowComments(true);
  parser.OpenBuffer("c.xml", "<!--\nbody -- text\n--><a/>");
  Parsed withComments = ReadAllNodes(parser);
  EXPECT_EQ(withComments.nodes, (Nodes{"5||body -- text\n||", "1||a||", "2|a|a||"}));
  EXPECT_EQ(withComments.line, 3);
}

TEST(XMLParser, ErrorsCarryTheirMessageAndLine) {
  struct Case {
    const char* text;
    const char* error;
    int line;
  } cases[] = {
      {"<a>\n<b>\n</a>", "End 'a' Doesn't Match Start 'b'", 3},
      {"<a>\n</a>\n</a>", "Unexpected End", 3},
      {"<a\n", "Unexpected End of File", 2},
      {"<a><!-- never closed", "Unexpected End of File", 1},
      {"<a b=\"unterminated>", "Unexpected End of File", 1},
      {"<?pi never closed", "Unexpected End of File", 1},
      {"<a <b>", "Unexpected '<'", 1},
      {"</a <b>", "Unexpected '<'", 1},
      {"<a>\ntext > more", "Unexpected '>'", 2},
      {"> top", "Unexpected '>'", 1},
      {"<a>\x01</a>", "Illegal Character", 1},
      {"<a\x7f\x1f>", "Illegal Character", 1},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_TRUE(p.failed) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
  }
  // End of input between nodes is a clean end.
  Parsed clean = Parse("<a></a>\n  \n");
  EXPECT_FALSE(clean.failed);
  EXPECT_EQ(clean.nodes.size(), 2u);
}

TEST(XMLParser, Utf8MarkSelectsTheUtf8Reader) {
  // Without the mark every byte is one character.
  Parsed single = Parse("<a v=\"\xc3\xa9\">\xc3\xa9</a>");
  ASSERT_FALSE(single.failed) << single.error;
  // nodes[1] is the text node, with its two bytes kept as they are.
  EXPECT_EQ(single.nodes[1], "3|a|\xc3\xa9||");

  // With it, sequences decode and are stored truncated to 8 bits: U+00E9 -> E9,
  // U+0416 -> 0x16 (then "Illegal Character" would not apply: it is not a control
  // character of the input).
  Parsed utf8 = Parse("\xef\xbb\xbf<a>\xc3\xa9\xd0\x96</a>");
  ASSERT_FALSE(utf8.failed) << utf8.error;
  EXPECT_EQ(utf8.nodes, (Nodes{"1||a||", "3|a|\xe9\x16||", "2|a|a||"}));

  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"stray continuation", "\xef\xbb\xbf<a>\x80</a>"},
      {"bad continuation", "\xef\xbb\xbf<a>\xc3\x41</a>"},
      {"overlong slash", "\xef\xbb\xbf<a>\xc0\xaf</a>"},
      {"surrogate", "\xef\xbb\xbf<a>\xed\xa0\x80</a>"},
      {"FFFE", "\xef\xbb\xbf<a>\xef\xbf\xbe</a>"},
      {"cut at the end", "\xef\xbb\xbf<a>\xe2\x82"},
      {"FF lead", "\xef\xbb\xbf<a>\xff</a>"},
  };
  for (const Bad& b : bad) {
    Parsed p = Parse(b.bytes);
    EXPECT_TRUE(p.failed) << b.what;
    EXPECT_EQ(p.error, "Illegal Character") << b.what;
  }
  // A second mark is an ordinary character, not skipped.
  Parsed twice = Parse("\xef\xbb\xbf\xef\xbb\xbfx<a/>");
  ASSERT_FALSE(twice.failed);
  // The second mark decodes to U+FEFF and is stored truncated to 0xFF. It starts a top-level text
  // node together with the "x".
  EXPECT_EQ(twice.nodes[0], "3||\xff" "x||");
}

TEST(XMLParser, OpensFilesThroughThePakLayer) {
  XMLParser parser;
  // A failed open sets the failure and its message and leaves the line count at 0.
  EXPECT_FALSE(parser.OpenFile("/no/such/file.xml"));
  EXPECT_TRUE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), "Unable to open file /no/such/file.xml");
  EXPECT_EQ(parser.CurrentLine(), 0);

  const std::string manifest = KIVO_TEST_DATA_DIR "/xml/manifest_utf8.xml";
  ASSERT_TRUE(parser.OpenFile(manifest));
  // A successful open sets the line to 1 before any node is read.
  EXPECT_EQ(parser.CurrentLine(), 1);
  EXPECT_FALSE(parser.HasFailed()) << "a successful open clears the earlier failure";
  Parsed fromDisk = ReadAllNodes(parser);
  ASSERT_FALSE(fromDisk.failed) << fromDisk.error << " line " << fromDisk.line;
  Nodes expected = {
      "4||xml| version=\"1.0\" encoding=\"utf-8\"|",
      "1||ResourceManifest||",
      "1|ResourceManifest|Resources||id=Loading",
      "1|ResourceManifest/Resources|SetDefaults||path=images/,idprefix=IMAGE_",
      "2|ResourceManifest/Resources/SetDefaults|SetDefaults||",
      "1|ResourceManifest/Resources|Image||id=LOGO,path=logo.png,anim=Loop",
      "2|ResourceManifest/Resources/Image|Image||",
      // U+0416 does not convert in the C locale: the attribute value becomes "".
      "1|ResourceManifest/Resources|Font||id=,path=!sys:Arial,size=12",
      "2|ResourceManifest/Resources/Font|Font||",
      "2|ResourceManifest/Resources|Resources||",
      "2|ResourceManifest|ResourceManifest||",
  };
  EXPECT_EQ(fromDisk.nodes, expected);
  EXPECT_EQ(fromDisk.line, 9) << "carriage returns do not count as lines";

  // The same bytes from inside an archive give the same nodes.
  test::TempDir dir;
  PakWriter writer;
  std::string bytes;
  {
    // With nothing mounted, this PakInterface reads the manifest from disk, so the archive
    // receives the file's exact bytes.
    PakInterface disk;
    PakFile* f = disk.PakOpen(manifest.c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = disk.PakRead(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    disk.PakClose(f);
  }
  // The bytes are stored under a backslashed name and looked up below with '/', which
  // normalization matches.
  writer.AddFile("data\\data.xml", bytes, 0);
  ASSERT_TRUE(writer.Write(dir.File("main.pak")));
  PakInterface pak;
  ASSERT_TRUE(pak.MountArchive(dir.File("main.pak")));
  // This parser reads through pak, whose archive holds the copied bytes.
  XMLParser fromPak(&pak);
  ASSERT_TRUE(fromPak.OpenFile("data/data.xml"));
  EXPECT_EQ(ReadAllNodes(fromPak).nodes, expected);
}

}  // namespace
}  // namespace Kivo
