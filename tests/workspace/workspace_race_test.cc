// Lookups racing the setters that replace or change the outside indexes.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "workspace/workspace.h"
#include "workspace_fixture.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolKind;

// The readers ignore what they get, because the answer depends on which index is installed at that
// moment. The point is that lookups can run while an index is replaced or changed.
TEST(WorkspaceRaceTest, LookupsRaceSetters) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("phpq-ws-race-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string vendor_file = (dir / "v.php").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first reindex reads it.
  std::ofstream(vendor_file) << "<?php\nclass VendorClass {}\nnew Target();\n";
  Workspace ws(dir.string(), "");
  testing::Fill(ws.Symbols(), {{SymbolKind::kClass, "P", "/p/p.php", 1}});
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        ws.LookupSymbol("VendorClass");
        ws.SymbolsByPrefix("", "v");
        ws.EdgesTo("Target");
        ws.VisibleSymbolKeys("/p/p.php");
        ws.Len();
      }
    });
  }
  // Each round installs a new index and then reindexes the file into it, so both replacing and
  // changing an index meet running lookups.
  for (int round = 0; round < 50; ++round) {
    ws.SetVendorSymbols(testing::MakeIndex({{SymbolKind::kClass, "VendorClass", "/v/x.php", 1}}));
    ws.SetPHPVersion(round % 2 ? "7.4" : "8.2");
    EXPECT_EQ(ws.ReindexVendorFile(vendor_file), std::nullopt);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_NE(ws.LookupSymbol("VendorClass"), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::workspace
