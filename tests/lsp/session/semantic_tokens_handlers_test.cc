// The semantic-token answers over the document store: computed once per
// document version, kept only under the version whose text they were
// computed from.

#include "lsp/session/semantic_tokens_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/assist/semantic_tokens.h"
#include "lsp/document_paths.h"

namespace phpq::lsp::session {
namespace {

// Nothing is read from disk under this path; a text exists only once a test hands it to
// StoreOpenText.
constexpr std::string_view kPath = "/nonexistent-dir/semtok/a.php";
// Both texts hold doc comments, because a text without doc comments or markers gives no tokens and
// could not tell a computed answer from an empty one.
const std::string kFirst = "<?php\n/** @var int $a */\n";
const std::string kSecond = "<?php\n// TODO: b\n/**\n * @return string\n */\n";

TEST(SemanticTokensOfTest, CachedUntilTheDocumentChanges) {
  DocumentStore documents;
  const std::string uri = PathToUri(std::string(kPath));
  documents.StoreOpenText(kPath, kFirst);
  int computed = 0;
  // The version is asked for while tokens are computed, so counting these calls counts the
  // computations; a cached answer leaves the counter alone.
  const PHPVersionOf count = [&](const std::string&) {
    ++computed;
    return 0;
  };
  const std::vector<uint32_t> first = SemanticTokensOf(documents, uri, count);
  EXPECT_EQ(first, assist::ComputePHPSemanticTokens(kFirst, 0));
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(SemanticTokensOf(documents, uri, count), first);
  EXPECT_EQ(computed, 1);

  // The new text moves the document to a new version, so the entry of the first text no longer
  // counts and the counter goes from 1 to 2.
  documents.StoreOpenText(kPath, kSecond);
  EXPECT_EQ(SemanticTokensOf(documents, uri, count), assist::ComputePHPSemanticTokens(kSecond, 0));
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(SemanticTokensJson({1, 2, 3}), R"({"data":[1,2,3]})");
  EXPECT_EQ(SemanticTokensJson({}), R"({"data":[]})");
}

TEST(SemanticTokensOfTest, AnAnswerWhoseVersionMovedOnIsNotKept) {
  DocumentStore documents;
  const std::string uri = PathToUri(std::string(kPath));
  documents.StoreOpenText(kPath, kFirst);
  // A change lands while the tokens are computed.
  const PHPVersionOf change = [&](const std::string&) {
    // Runs inside SemanticTokensOf, after it has taken the first text. The caller still gets the
    // tokens of that text, but they may not be stored, since the document has a newer version by
    // then.
    documents.StoreOpenText(kPath, kSecond);
    return 0;
  };
  EXPECT_EQ(SemanticTokensOf(documents, uri, change), assist::ComputePHPSemanticTokens(kFirst, 0));
  EXPECT_FALSE(GetSemanticTokens(documents, uri).hit);
  // Without a version callback the result is the same as for version 0.
  EXPECT_EQ(SemanticTokensOf(documents, uri, nullptr),
            assist::ComputePHPSemanticTokens(kSecond, 0));
}

TEST(SemanticTokensOfTest, UnreadableDocumentGivesNoDataAndNoEntry) {
  DocumentStore documents;
  const std::string uri = PathToUri(std::string(kPath));
  // No text was stored, so the answer is empty. It must not be cached either, or the emptiness
  // could pass for a computed result.
  EXPECT_TRUE(SemanticTokensOf(documents, uri, nullptr).empty());
  EXPECT_FALSE(GetSemanticTokens(documents, uri).hit);
  EXPECT_TRUE(SemanticTokensOf(documents, "", nullptr).empty());
}

TEST(RefreshSemanticTokensTest, StoresOnlyUnderTheCurrentVersion) {
  DocumentStore documents;
  const std::string uri = PathToUri(std::string(kPath));
  documents.StoreOpenText(kPath, kFirst);
  const uint64_t old_version = documents.VersionOf(kPath);
  documents.StoreOpenText(kPath, kSecond);
  // Tokens of the first text offered under its own version come too late: the second text is
  // already current, so the cache stays a miss.
  RefreshSemanticTokens(documents, uri, old_version, kFirst, 0);
  EXPECT_FALSE(GetSemanticTokens(documents, uri).hit);
  RefreshSemanticTokens(documents, uri, documents.VersionOf(kPath), kSecond, 0);
  const auto cached = GetSemanticTokens(documents, uri);
  ASSERT_TRUE(cached.hit);
  EXPECT_EQ(*cached.value, assist::ComputePHPSemanticTokens(kSecond, 0));
  // Without doc comments or markers the cached answer is empty too.
  documents.StoreOpenText(kPath, "<?php\n$a = 1;\n");
  RefreshSemanticTokens(documents, uri, documents.VersionOf(kPath), "<?php\n$a = 1;\n", 0);
  // A hit with an empty vector is not a miss: it says the tokens were computed and there are none.
  ASSERT_TRUE(GetSemanticTokens(documents, uri).hit);
  EXPECT_TRUE(SemanticTokensOf(documents, uri, nullptr).empty());
}

TEST(SemanticTokensCacheTest, OldVersionStoresAreDropped) {
  DocumentStore documents;
  const std::string uri = PathToUri(std::string(kPath));
  documents.StoreOpenText(kPath, "l0\nl1\nl2");
  const uint64_t v = documents.VersionOf(kPath);
  documents.StoreOpenText(kPath, "l0\nl1\nl2!");
  PutSemanticTokens(documents, uri, v, {1, 2, 3});
  auto got = GetSemanticTokens(documents, uri);
  EXPECT_FALSE(got.hit);
  // A miss still reports the current version, one above v after a single change; a caller needs it
  // to store its result.
  EXPECT_EQ(got.version, v + 1);
  PutSemanticTokens(documents, uri, got.version, {4});
  got = GetSemanticTokens(documents, uri);
  ASSERT_TRUE(got.hit);
  EXPECT_EQ(*got.value, (std::vector<uint32_t>{4}));

  // After closing and opening again, a store of the old version is dropped.
  documents.CloseDocument(kPath);
  documents.StoreOpenText(kPath, "again");
  // This version was current before the close. Opening again must not bring the same number back,
  // or tokens of the old text would show up for the new one.
  PutSemanticTokens(documents, uri, got.version, {1});
  EXPECT_FALSE(GetSemanticTokens(documents, uri).hit);
}

}  // namespace
}  // namespace phpq::lsp::session
