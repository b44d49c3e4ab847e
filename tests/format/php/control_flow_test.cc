#include "format/php/control_flow.h"

#include <gtest/gtest.h>

namespace phpq::format::php {
namespace {

TEST(ControlFlowTest, SyntaxChoice) {
  EXPECT_FALSE(UseAlternativeSyntax("force-braces", true, true));
  EXPECT_TRUE(UseAlternativeSyntax("force-alternative", false, false));
}

}  // namespace
}  // namespace phpq::format::php
