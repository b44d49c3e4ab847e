/*
 * Drives the inlay hint cache through one document's life: store, edit, late store, explicit drop
 * and close. An exact lookup needs the current version and the same range, while a stale lookup
 * needs an older version with an unchanged line count.
 */
#include "lsp/navigation/inlay_hint_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/document_paths.h"

namespace phpq::lsp::navigation {
namespace {

// The label repeats the position, so a check on it shows which hint survived.
InlayHint Hint(int64_t line, int64_t character) {
  InlayHint hint;
  hint.position = {line, character};
  hint.label = std::to_string(line) + ":" + std::to_string(character);
  return hint;
}

TEST(InlayHintCacheTest, ByExactRangeAndStaleWhileTheLineCountHolds) {
  DocumentStore store;
  const std::string path = "/nonexistent-phpq/hint-cache/a.php";
  const std::string uri = PathToUri(path);
  store.StoreOpenText(path, "l0\nl1\nl2");
  const Range all{{0, 0}, {100, 0}};
  // Lies within the stored range and still misses, since ranges are compared as a whole and not by
  // containment.
  const Range part{{0, 0}, {50, 0}};
  PutInlayHints(store, uri, store.VersionOf(path), all, {Hint(0, 1), Hint(2, 0), Hint(100, 0)});
  EXPECT_FALSE(GetInlayHints(store, uri, part).hit);
  auto got = GetInlayHints(store, uri, all);
  ASSERT_TRUE(got.hit);
  // The hint at the range's end is left out.
  ASSERT_EQ(got.value.size(), 2u);
  EXPECT_EQ(got.value[1].label, "2:0");
  EXPECT_FALSE(GetStaleInlayHints(store, uri, all).hit);  // the version is current
  const uint64_t old = store.VersionOf(path);
  store.StoreOpenText(path, "l0\nl1!\nl2");
  EXPECT_FALSE(GetInlayHints(store, uri, all).hit);
  EXPECT_EQ(GetStaleInlayHints(store, uri, all).value.size(), 2u);
  PutInlayHints(store, uri, old, part, {Hint(1, 0)});  // an old version: dropped
  EXPECT_FALSE(GetStaleInlayHints(store, uri, part).hit);
  // The final newline raises the line count from three to four, so old positions no longer fit.
  store.StoreOpenText(path, "l0\nl1!\nl2\n");
  EXPECT_FALSE(GetStaleInlayHints(store, uri, all).hit);

  PutInlayHints(store, uri, store.VersionOf(path), all, {Hint(0, 1)});
  DropInlayHints(store, path);
  EXPECT_FALSE(GetInlayHints(store, uri, all).hit);
  PutInlayHints(store, uri, store.VersionOf(path), all, {Hint(0, 1)});
  store.CloseDocument(path);
  // The same text as before closing, so a changed line count cannot explain the miss: closing
  // dropped the entry.
  store.StoreOpenText(path, "l0\nl1!\nl2\n");
  EXPECT_FALSE(GetStaleInlayHints(store, uri, all).hit);
}

}  // namespace
}  // namespace phpq::lsp::navigation
