// NodePathAt over parsed PHP: each fixture marks the expected innermost node
// with [[ ]] and the offset with ^ (or $at^ where a variable stands before it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "parse_for_test.h"

namespace phpq::ast {
namespace {

TEST(NodePathAtTest, FindsTheInnermostCoveringNode) {
  struct Case {
    const char* marked;
    NodeType innermost;
  };
  const Case cases[] = {
      {"<?php $x = [[1^23]];", NodeType::ScalarLnumber},
      // Just after a name still finds the name.
      {"<?php foo([[$a]]^);", NodeType::Identifier},
      // Where two parts of a string meet, the one starting there wins.
      {"<?php echo \"a $a$at^[[$b]] c\";", NodeType::Identifier},
      {"<?php echo \"[[a ^b ]]$c\";", NodeType::ScalarEncapsedStringPart},
      {"<?php echo \"a {$o->[[pr^op]]}\";", NodeType::Identifier},
      {"<?php echo \"a [[^{$o->prop}]]\";", NodeType::ScalarEncapsedStringBrackets},
      // Heredoc bodies.
      {"<?php $x = <<<EOT\n  hi [[$^y]] there\n  EOT;\n", NodeType::Identifier},
      {"<?php $x = <<<EOT\n  hi $y$at^[[ there\n  ]]EOT;\n", NodeType::ScalarEncapsedStringPart},
      // A doc comment is no node: the node around it is found.
      {"<?php\n[[class C {\n  /** d^oc */\n  function f() {}\n}]]\n", NodeType::StmtClass},
      {"<?php\n/** d^oc */\n[[function f() {}]]\n", NodeType::Root},
      // A keyword is no node either.
      {"<?php [[whi^le ($a) {}]]", NodeType::StmtWhile},
      // Below a node whose range leaves its child out: the constant's type.
      {"<?php class C { const [[in^t]]|string A = 1; }", NodeType::NameNamePart},
      // Between statements, before the first and at the end of the file.
      {"<?php\n[[$a = 1;\n ^\n$b = 2;]]", NodeType::Root},
      {"^<?php [[echo 1;]]", NodeType::Root},
      {"<?php\n[[echo 1;]]\n^", NodeType::Root},
      {"<?php\n[[echo 1;]]^", NodeType::StmtEcho},  // the end of the last statement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    test::Annotations a(c.marked);
    test::Point at = a.points().empty() ? a.point("at") : a.point();
    parsecache::ParsedFilePtr file = test::ParseForTest(a.text());
    ASSERT_EQ(test::ErrorText(*file), "");
    std::vector<const Node*> chain = NodePathAt(file->root, at.offset);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), file->root);
    EXPECT_EQ(NodeTypeName(chain.back()->node_type), NodeTypeName(c.innermost));
    EXPECT_EQ(test::RangeOf(chain.back()), a.range().bytes());
    for (size_t i = 1; i < chain.size(); ++i) {
      bool child = false;
      ForEachChild(chain[i - 1], [&](Node* n) { child |= n == chain[i]; });
      EXPECT_TRUE(child) << "link " << i;
    }
  }
}

}  // namespace
}  // namespace phpq::ast
