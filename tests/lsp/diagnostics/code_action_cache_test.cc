/*
 * Checks that a code-action analysis is kept per DocumentStore and path, and is returned only for
 * the version it was stored under. One entry is put, looked up, challenged by an older one, and
 * then lost through DropResultCaches and CloseDocument.
 */
#include "lsp/diagnostics/code_action_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace phpq::lsp::diagnostics {
namespace {

std::shared_ptr<const CodeActionAnalysis> Analysis(uint64_t text_hash) {
  auto analysis = std::make_shared<CodeActionAnalysis>();
  analysis->text_hash = text_hash;
  return analysis;
}

TEST(CodeActionCacheTest, AHitNeedsTheCallersVersionAndGoesWithReanalysisAndClose) {
  DocumentStore store;
  const std::string path = "/nonexistent-phpq/action-cache/a.php";
  store.StoreOpenText(path, "<?php\n");
  const auto entry = Analysis(7);
  PutCodeActionAnalysis(store, path, 7, entry);
  EXPECT_FALSE(GetCodeActionAnalysis(store, path, 6).hit);
  // Comparing shared pointers proves that the very same analysis object comes back, not an equal
  // copy.
  EXPECT_EQ(GetCodeActionAnalysis(store, path, 7).value, entry);
  // A late writer of an older version keeps the newer entry.
  PutCodeActionAnalysis(store, path, 6, Analysis(6));
  EXPECT_EQ(GetCodeActionAnalysis(store, path, 7).value, entry);
  // Another store never sees it.
  DocumentStore other;
  EXPECT_FALSE(GetCodeActionAnalysis(other, path, 7).hit);

  store.DropResultCaches(path);
  EXPECT_FALSE(GetCodeActionAnalysis(store, path, 7).hit);
  PutCodeActionAnalysis(store, path, 8, entry);
  store.CloseDocument(path);
  EXPECT_FALSE(GetCodeActionAnalysis(store, path, 8).hit);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
