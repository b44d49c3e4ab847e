/*
 * Checks, over one namespaced file that imports a class and a constant, which cursor offsets count
 * as constant contexts and which full name a short name gets there.
 */
#include "lsp/lookups/name_context.h"

#include <gtest/gtest.h>

#include <string>

#include "marked_project.h"

namespace phpq::lsp::lookups {
namespace {

using testing::MarkedProject;

TEST(NameContextTest, ConstantsAndResolvedNamesAtTheCursor) {
  MarkedProject project(
      "hover-names", {{"composer.json", R"({"name":"phpq/hover-names"})"}, {"src/a.php", R"php(<?php
namespace App\Main;

use App\Models\User;
use const App\Limits\M$useconst^AX;

echo LIM$fetch^IT;
$u = new Us$imported^er();
$v = new Lo$local^cal();
fo$call^o();
)php"}});
  const std::string path = project.Path("src/a.php");
  const test::Annotations& marks = project.Marks("src/a.php");
  // Text and offsets must come from the same marks: the document holds the text without them, and
  // each offset counts in that text.
  const Document doc(project.env(), project.Project("src/a.php"), path, marks.text());
  auto at = [&](const char* point) { return marks.point(point).offset; };
  EXPECT_TRUE(IsConstantContext(doc, at("useconst")));
  EXPECT_TRUE(IsConstantContext(doc, at("fetch")));
  EXPECT_FALSE(IsConstantContext(doc, at("imported")));
  EXPECT_FALSE(IsConstantContext(doc, at("call")));
  // User follows its import, Local has none and takes the namespace App\Main, and an empty name
  // stays empty instead of becoming the bare namespace.
  EXPECT_EQ(ResolveNameInContext(doc, "User", at("imported")), "App\\Models\\User");
  EXPECT_EQ(ResolveNameInContext(doc, "Local", at("local")), "App\\Main\\Local");
  EXPECT_EQ(ResolveNameInContext(doc, "", at("local")), "");
}

}  // namespace
}  // namespace phpq::lsp::lookups
