// The three fingerprints of a document, the guard of its declarations, and
// the kept declarations digests.
#include "lsp/projects/document_fingerprints.h"

#include <gtest/gtest.h>

#include "symbols/collect_file_symbols.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::projects {
namespace {

// The parsed tree ends with this function; the returned symbols are shared pointers and live on
// without it.
std::vector<symbols::SymbolPtr> Declared(std::string_view text) {
  const auto parsed = test::ParseForTest(text);
  return symbols::CollectSharedFileSymbols("/p/a.php", parsed->root);
}

TEST(DeclarationsDigestTest, ChangesWithWhatOtherFilesSeeOnly) {
  const std::string base = DeclarationsDigest(Declared(
      "<?php\nclass A implements I, J { function f(int $x, &...$y) {} }\nfunction g() {}"));
  // Were the base digest empty, two texts that both yield nothing would pass as equal below.
  EXPECT_FALSE(base.empty());
  const struct {
    const char* text;
    bool same;
  } cases[] = {
      {"<?php\nfunction g() {}\nclass A implements J, I { function f(int $x, &...$y) {} }", true},
      {"<?php\n/** doc */\nclass A implements I, J {\n\n function f(int $x, &...$y) {} }\n"
       "function g() {}",
       true},
      {"<?php\nclass A implements I, J { function f(int $z, &...$y) {} }\nfunction g() {}", false},
      {"<?php\nclass A implements I, J { function f(string $x, &...$y) {} }\nfunction g() {}",
       false},
      {"<?php\nclass A implements I, J { function f(int $x, ...$y) {} }\nfunction g() {}", false},
      {"<?php\nclass A implements I, J { function f(int $x, &$y) {} }\nfunction g() {}", false},
      {"<?php\nclass A implements I, J { function f(int $x, &...$y) {} }", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeclarationsDigest(Declared(c.text)) == base, c.same) << c.text;
  }
  // Imports declare nothing that another file could see, so this text has the same empty digest as
  // no symbols at all.
  EXPECT_EQ(DeclarationsDigest(Declared("<?php\nuse A\\B;\nuse C;\n")), "");
  EXPECT_EQ(DeclarationsDigest({}), "");
}

TEST(GlobalWriteNamesTest, DistinctSortedWrites) {
  auto edge = [](std::string target, symbols::RefKind kind) {
    symbols::RefEdge e;
    e.target_fqcn = std::move(target);
    e.kind = kind;
    e.pos = base::Position{1, 1, 0, 1};
    return e;
  };
  using K = symbols::RefKind;
  // The second write of $b is folded into the first, and $c is left out because it is only read.
  // The names come out sorted, not in the order of the edges.
  EXPECT_EQ(GlobalWriteNames({edge("$b", K::kGlobalVarWrite), edge("$a", K::kGlobalVarWrite),
                              edge("$b", K::kGlobalVarWrite), edge("$c", K::kGlobalVar)}),
            "$a,$b");
  EXPECT_EQ(GlobalWriteNames({}), "");
  // Global variables do not count towards the reference fingerprint.
  EXPECT_EQ(ReferenceFingerprint({edge("$a", K::kGlobalVarWrite), edge("$c", K::kGlobalVar)}), 0u);
  EXPECT_EQ(ReferenceFingerprint({}), 0u);
  const uint64_t one = ReferenceFingerprint({edge("Foo", K::kFunctionCall)});
  EXPECT_NE(one, 0u);
  // The name is hashed in lower case, so Foo and FOO agree; the kind and the start position still
  // tell edges apart.
  EXPECT_EQ(ReferenceFingerprint({edge("FOO", K::kFunctionCall)}), one);
  EXPECT_NE(ReferenceFingerprint({edge("Foo", K::kInstantiates)}), one);
  symbols::RefEdge moved = edge("Foo", K::kFunctionCall);
  moved.pos->StartPos = 2;
  EXPECT_NE(ReferenceFingerprint({moved}), one);
  symbols::RefEdge nowhere = edge("Foo", K::kFunctionCall);
  nowhere.pos.reset();
  // An edge without a position adds nothing, which leaves the value of an empty list.
  EXPECT_EQ(ReferenceFingerprint({nowhere}), 0u);
  // FNV-1a over kind 5, "foo", 0, line 1 and start 0 as four bytes each.
  uint64_t h = 14695981039346656037ull;
  for (int b : {5, int('f'), int('o'), int('o'), 0, 1, 0, 0, 0, 0, 0, 0, 0}) {
    h = (h ^ b) * 1099511628211ull;
  }
  EXPECT_EQ(one, h);
}

TEST(WouldDropDeclarationsTest, OnlyABrokenTextThatHidesAKnownDeclaration) {
  const auto indexed = Declared("<?php\nclass App {}\nfunction run() {}\n");
  const struct {
    const char* text;
    bool drops;
  } cases[] = {
      {"<?php\nclass App {}\nfunction run() {}\nfunction more() {}\n", false},  // no errors
      {"<?php\nclass App {}\n", false},                                         // no errors
      {"<?php\nclass App {}\nfunction run() {}\n$x = ;\n", false},              // hides nothing
      {"<?php\nclas App {\nfunction run() {}\n", true},                         // hides the class
  };
  for (const auto& c : cases) {
    const auto parsed = test::ParseForTest(c.text);
    EXPECT_EQ(WouldDropDeclarations("/p/a.php", *parsed, indexed), c.drops) << c.text;
  }
  const auto broken = test::ParseForTest("<?php\nclas App {\n");
  // The text is broken, but with no known declarations there is nothing it could hide.
  EXPECT_FALSE(WouldDropDeclarations("/p/a.php", *broken, {}));
}

TEST(DeclarationsChangedTest, KeptPerOpenDocumentUntilItCloses) {
  DocumentStore store;
  const std::string path = "/nonexistent-phpq/digests/a.php";
  store.StoreOpenText(path, "x");
  // The first digest of a document counts as a change, the same one again does not, and a
  // different one does.
  EXPECT_TRUE(DeclarationsChanged(store, path, "sig"));
  EXPECT_FALSE(DeclarationsChanged(store, path, "sig"));
  EXPECT_TRUE(DeclarationsChanged(store, path, "sig2"));
  EXPECT_FALSE(DeclarationsChanged(store, path, ""));
  EXPECT_FALSE(DeclarationsChanged(store, "", "sig"));
  DocumentStore other;
  // The digests belong to a store: sig2 is already known to the first one and still new to this
  // one.
  EXPECT_TRUE(DeclarationsChanged(other, path, "sig2"));
  store.CloseDocument(path);
  // Closing dropped the kept digest, so the value that was last seen counts as new again.
  EXPECT_TRUE(DeclarationsChanged(store, path, "sig2"));
}

}  // namespace
}  // namespace phpq::lsp::projects
