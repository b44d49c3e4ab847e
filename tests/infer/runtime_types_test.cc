// A fixture program run under PHP: each probe('label', EXPR) prints the PHP
// type of EXPR, which must be one our type of EXPR allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ast/nodes.h"
#include "base/text.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "php_symbols.h"

namespace phpq::infer {
namespace {

using types::Type;

// Whether a value of the PHP type `runtime` (get_debug_type's text) is one
// the inferred type allows.
bool Allows(const Type& type, std::string_view runtime, int depth = 0) {
  // An absent type allows nothing, so a missing inference fails its probe. Types nested more than
  // 32 levels down are refused too, which ends the recursion.
  if (!type || depth > 32) return false;
  // One fitting member is enough: int|string allows "string" through its second member.
  if (const auto* u = type.As<types::UnionType>()) {
    for (const Type& m : u->types)
      if (Allows(m, runtime, depth + 1)) return true;
    return false;
  }
  if (const auto* n = type.As<types::NullableType>())
    return runtime == "null" || Allows(n->inner, runtime, depth + 1);
  // PHP class names ignore case, hence the folding. The names themselves must agree: a value of a
  // subclass is refused, as no symbols are at hand here to follow its parents.
  if (const auto* c = type.As<types::ClassType>()) return base::EqualsAsciiFold(c->fqcn, runtime);
  if (type.As<types::CallableType>() != nullptr) return runtime == "Closure";
  if (type.As<types::ArrayType>() != nullptr || type.As<types::ShapeType>() != nullptr)
    return runtime == "array";
  // Type arguments do not exist at run time, so Box<int> is judged as Box; class-string<Foo> is a
  // plain string to PHP.
  if (const auto* g = type.As<types::GenericType>()) {
    if (types::IsSimple(g->base, "class-string")) return runtime == "string";
    return Allows(g->base, runtime, depth + 1);
  }
  if (const auto* s = type.As<types::SimpleType>()) {
    const std::string& name = s->name;
    if (name == "mixed") return true;
    // get_debug_type says "bool" for both values, so the literal types true and false cannot be
    // told apart here.
    if (name == "bool" || name == "true" || name == "false") return runtime == "bool";
    // The suffix also takes in refinements such as non-empty-string, which PHP reports as
    // "string".
    if (name.ends_with("string")) return runtime == "string";
    if (name == "callable") return runtime == "Closure";
    return name == runtime;
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RuntimeTypesTest, ProbedExpressionsHoldWhatPhpHasThere) {
  const std::string php = PHPQ_PHP_PROGRAM;
  if (php.empty()) GTEST_SKIP() << "no php";
  const std::string path = std::string(PHPQ_INFER_TESTDATA) + "/runtime_types.php";
  std::map<std::string, std::string> runtime;
  {
    // -n leaves out php.ini, so local settings do not change the output. The quotes keep paths
    // with spaces whole, and stderr joins the pipe.
    const std::string command = "XDEBUG_MODE=off '" + php + "' -n '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
      std::string_view l = line;
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
      // A probe prints its label, a tab and the type. Lines without a tab, such as warnings, are
      // passed over, and a repeated label keeps its last type.
      const size_t tab = l.find('\t');
      if (tab != std::string_view::npos)
        runtime[std::string(l.substr(0, tab))] = std::string(l.substr(tab + 1));
    }
    // A non-zero status, as after a fatal error, ends the test before partial output is compared.
    ASSERT_EQ(pclose(pipe), 0);
  }
  ASSERT_FALSE(runtime.empty());

  std::string code = ReadFile(path);
  // SymbolsOf and Parse each add an opening tag of their own, so the six bytes of the file's tag
  // are cut off.
  ASSERT_TRUE(code.starts_with("<?php\n"));
  code.erase(0, 6);
  const FixtureSymbols symbols = testing::SymbolsOf(code);
  const testing::Parsed parsed = testing::Parse(code);
  const auto graph = BuildTypeGraph("/fixture.php", parsed.root(), &symbols, false);
  int probes = 0;
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    const auto* call = ast::As<ast::ExprFunctionCall>(n);
    // A probe is known by its form: a plain function name, two arguments, the first a string
    // literal. The name is not compared, so other calls in the fixture must not have this form.
    if (call == nullptr || call->Arguments.size() != 2) return true;
    const auto* name = ast::As<ast::NameName>(call->Function);
    const auto* label_arg = ast::As<ast::Argument>(call->Arguments[0]);
    const auto* value_arg = ast::As<ast::Argument>(call->Arguments[1]);
    if (name == nullptr || label_arg == nullptr || value_arg == nullptr) return true;
    const auto* label = ast::As<ast::ScalarString>(label_arg->Expr);
    if (label == nullptr || label->Value.size() < 2) return true;
    // The literal's value still has its quotes: 'sum' in the source gives the key sum.
    const std::string key(label->Value.substr(1, label->Value.size() - 2));
    ++probes;
    auto it = runtime.find(key);
    if (it == runtime.end()) {
      ADD_FAILURE() << key << ": not printed by php";
      return true;
    }
    const Type ours = graph->TypeOfVertex(value_arg->Expr);
    // Unknown or mixed would allow anything: every probe claims a type.
    EXPECT_TRUE(!IsUnknownLike(ours) && Allows(ours, it->second))
        << key << ": php has " << it->second << ", ours is "
        << (ours ? ours.TypeString() : std::string("<absent>"));
    return true;
  });
  // Catches labels that php printed but the tree lacks, and a label used twice, which counts as
  // two probes but fills one map entry.
  EXPECT_EQ(probes, static_cast<int>(runtime.size()));
}

}  // namespace
}  // namespace phpq::infer
