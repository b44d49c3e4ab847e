// The flow scope and its queries over every file of real code bases, as
// Debian packages them: nothing may crash, and every finding lies in its
// file. Skipped when no code base is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "parsecache/parse_text.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(FlowCorpusTest, RealCodeBases) {
  const char* dirs[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate",
                        "/usr/share/php/Symfony"};
  size_t files = 0;
  for (const char* dir : dirs) {
    if (!fs::exists(dir)) continue;
    for (const auto& e :
         fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
      if (!e.is_regular_file() || e.path().extension() != ".php") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const int32_t size = static_cast<int32_t>(text.str().size());
      auto file = parsecache::ParseText(text.str());
      auto scope = BuildFlowScope(file->root, nullptr, false);
      auto check = [&](const Position& p) {
        EXPECT_TRUE(p.StartPos >= 0 && p.StartPos <= p.EndPos && p.EndPos <= size) << e.path();
      };
      for (const auto& f : UndefinedInFunctions(scope.get())) check(f.Pos);
      for (const auto& f : MaybeUndefinedReads(scope.get())) check(f.Pos);
      for (const auto& f : UndefinedAtFileLevel(scope.get())) check(f.Pos);
      for (const auto& f : UnusedVariables(scope.get())) check(f.Pos);
      for (const auto& f : UnusedParameters(scope.get(), nullptr)) check(f.Pos);
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
