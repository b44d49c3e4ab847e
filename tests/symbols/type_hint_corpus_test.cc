// TypeHintText against PHP's own compiler over the installed code bases:
// tests/symbols/oracle/type_hints.php prints the hints of the same
// declarations, resolved from PHP's AST (the ast extension).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"
#include "symbols/const_expr.h"
#include "symbols/name_resolution.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

namespace fs = std::filesystem;

using Hints = std::vector<std::string>;  // "kind\ttext", lower-cased

// Collects the type hints of one file in source order, resolving each against the namespace and
// imports seen so far. It visits top-level declarations and those directly inside a namespace;
// function bodies and blocks such as "if" are not entered.
class Walker {
 public:
  // scope_ keeps a plain pointer to the map leased by imports_, so later Set and Reset calls are
  // seen by name resolution without further wiring.
  explicit Walker(Hints* out) : out_(out) { scope_.class_imports = imports_.get(); }

  void Statements(const ast::NodeList& stmts) {
    for (const ast::Node* s : stmts) {
      if (s == nullptr) continue;
      if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
        // Imports end with their namespace in PHP, hence the Reset before the nested walk. The
        // name is not restored afterwards: PHP allows no ordinary code after a braced namespace,
        // and the next namespace sets its own.
        scope_.namespace_name = NameText(ns->Name);
        imports_->Reset();
        Statements(ns->Statements);
      } else if (const auto* use = ast::As<ast::StmtUse>(s)) {
        // A non-null Type marks "use function" or "use const", which never affect how a type hint
        // resolves.
        if (use->Type == nullptr) Uses(use->Uses, "");
      } else if (const auto* group = ast::As<ast::StmtGroupUse>(s)) {
        if (group->Type == nullptr) Uses(group->Uses, NameText(group->Prefix));
      } else if (const auto* f = ast::As<ast::StmtFunction>(s)) {
        Function(f->Parameters, f->ReturnType);
      } else if (const auto* c = ast::As<ast::StmtClass>(s)) {
        // A class without a name contributes no hints.
        if (c->Name != nullptr && !IdentifierText(c->Name).empty()) Members(c->Statements);
      } else if (const auto* i = ast::As<ast::StmtInterface>(s)) {
        Members(i->Statements);
      } else if (const auto* t = ast::As<ast::StmtTrait>(s)) {
        Members(t->Statements);
      } else if (const auto* e = ast::As<ast::StmtEnum>(s)) {
        Members(e->Statements);
      }
    }
  }

 private:
  void Uses(const ast::NodeList& uses, const std::string& prefix) {
    for (const ast::Node* u : uses) {
      const auto* d = ast::As<ast::StmtUseDeclaration>(u);
      // In a mixed group such as "use A\\{B, function c}" the kind sits on the single item, so it
      // is checked again here.
      if (d == nullptr || d->Type != nullptr) continue;
      std::string name = NameText(d->UsedName);
      // Prefix "App\\Models" with item "User" imports "App\\Models\\User", and without an alias it
      // is known as "User".
      if (!prefix.empty()) name = prefix + "\\" + name;
      std::string alias(IdentifierText(d->Alias));
      if (alias.empty()) alias = SplitNamespace(name).second;
      imports_->Set(alias, name, true);
    }
  }

  // Parameters come before the return type because the two lists are later compared position by
  // position.
  void Function(const ast::NodeList& params, const ast::Node* ret) {
    for (const ast::Node* p : params) {
      const auto* param = ast::As<ast::Parameter>(p);
      if (param != nullptr && param->Type != nullptr) Add("param", param->Type);
    }
    if (ret != nullptr) Add("return", ret);
  }

  void Members(const ast::NodeList& stmts) {
    for (const ast::Node* s : stmts) {
      if (const auto* m = ast::As<ast::StmtClassMethod>(s)) {
        Function(m->Parameters, m->ReturnType);
      } else if (const auto* p = ast::As<ast::StmtPropertyList>(s)) {
        // One hint per declaration, not per property: "public int $a, $b;" adds a single entry.
        if (p->Type != nullptr) Add("property", p->Type);
      }
    }
  }

  void Add(const char* kind, const ast::Node* hint) {
    // Class names ignore case in PHP, so both sides are lowered with the same function before
    // comparing.
    out_->push_back(types::LowerText(std::string(kind) + "\t" + TypeHintText(hint, scope_)));
  }

  Hints* out_;
  StringMapLease imports_ = TakeStringMap();
  DeclScope scope_;
};

std::vector<std::string> CorpusFiles() {
  return test::SortedPhpFiles({"/usr/share/php", "/usr/share/wordpress"});
}

TEST(TypeHintCorpusTest, HintsResolveAsPhpResolvesThem) {
  // The status is also non-zero when php itself is missing, so that case skips as well.
  if (std::system("php -m 2>/dev/null | grep -qx ast") != 0) {
    GTEST_SKIP() << "php with the ast extension is not installed";
  }
  std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus installed";
  // The process id keeps test runs going on at the same time from overwriting each other's list.
  fs::path list = fs::temp_directory_path() / ("phpq_hint_files_" + std::to_string(getpid()));
  {
    // The inner block closes the stream, so the list is fully written before php reads it.
    std::ofstream out(list);
    for (const auto& f : files) out << f << "\n";
  }
  std::string command = "php " PHPQ_ORACLE_DIR "/type_hints.php < " + list.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, Hints> theirs;
  std::map<std::string, bool> skipped;
  std::string line;
  char buf[65536];
  while (fgets(buf, sizeof buf, pipe) != nullptr) {
    line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // A line is the file, a tab, then either "skip" and a tab or the hint as kind, tab, text. Only
    // the first tab is split off, which leaves the rest in the form Walker produces.
    std::string file = line.substr(0, tab), rest = line.substr(tab + 1);
    if (rest.starts_with("skip\t")) {
      skipped[file] = true;
    } else {
      theirs[file].push_back(types::LowerText(rest));
    }
  }
  pclose(pipe);
  fs::remove(list);

  size_t compared_files = 0, hints = 0, mismatches = 0;
  for (const auto& file : files) {
    if (skipped.count(file)) continue;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parsecache::ParseText(std::move(text));
    // Files with parse errors are left out; the summary counts them as skipped, since that number
    // is the files minus the compared ones.
    if (!parsed->errors.empty()) continue;
    Hints ours;
    Walker(&ours).Statements(ast::Cast<ast::Root>(parsed->root)->Statements);
    // operator[] creates an empty list for a file the script printed nothing about, so such a file
    // must yield no hints here either.
    const Hints& want = theirs[file];
    ++compared_files;
    hints += want.size();
    if (ours != want) {
      ++mismatches;
      // Details are limited to ten files; further ones are still counted and fail the check at the
      // end.
      if (mismatches <= 10) {
        ADD_FAILURE() << file << ": " << ours.size() << " hints, PHP " << want.size();
        // Stops at the shorter list. If one list is just the start of the other, only the sizes
        // printed above tell them apart.
        for (size_t i = 0; i < std::min(ours.size(), want.size()); ++i) {
          if (ours[i] != want[i]) {
            ADD_FAILURE() << "  first difference: " << ours[i] << " vs " << want[i];
            break;
          }
        }
      }
    }
  }
  std::printf("type hints: %zu files, %zu hints compared, %zu files differ, %zu skipped\n",
              compared_files, hints, mismatches, files.size() - compared_files);
  EXPECT_EQ(mismatches, 0u);
  // Without this, a run in which nothing was compared would pass with zero mismatches.
  EXPECT_GT(hints, 0u);
}

// Integer expressions that stay integers in PHP (small operands, exact
// quotients, no overflow into floats) and string concatenations.
std::string RandomExpr(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  // Depth 5 always ends in a number, which bounds the nesting; above that, one draw in four does.
  if (depth > 4 || pick(4) == 0) {
    int v = pick(40) - 20;
    // Values run from -20 to 19. The parentheses matter for "**": PHP reads -2 ** 2 as -4 but (-2)
    // ** 2 as 4.
    return v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
  }
  static const char* kOps[] = {"+", "-", "*", "%", "|", "&", "^", "<<", ">>", "**", "/"};
  std::string op = kOps[pick(11)];
  std::string left = RandomExpr(rng, depth + 1);
  // PHP divides into floats; an exact quotient keeps the expression integer.
  if (op == "/") {
    std::string k = std::to_string(1 + pick(5));
    // With left 7 and k 3 this is ((7 * 3) / 3), again 7. k is 1 to 5, so the divisor is not zero.
    return "((" + left + " * " + k + ") / " + k + ")";
  }
  std::string right;
  if (op == "<<" || op == ">>") {
    // Shift counts stay at 0 to 7, since PHP throws on a negative one; exponents stay at 0 to 2,
    // since a negative one gives a float.
    right = std::to_string(pick(8));
  } else if (op == "**") {
    right = std::to_string(pick(3));
  } else {
    right = RandomExpr(rng, depth + 1);
  }
  std::string unary = pick(6) == 0 ? "-" : pick(6) == 0 ? "~" : "";
  // The sign stands outside the parentheses, so as a left operand it tests precedence: (-(1 + 2)
  // ** 2) is -9 in PHP, not 9.
  return unary + "(" + left + " " + op + " " + right + ")";
}

std::string RandomStringExpr(std::mt19937& rng) {
  static const char* kParts[] = {"'a'", "'It\\'s'", "\"q\\\"\"", "'\\\\'", "12", "'x' . 'y'"};
  std::string out = kParts[rng() % 6];
  // Adds one to three parts, so at least one "." makes the result a string even for 12 . 12. The
  // spaces are needed: "12." would be read as a float.
  for (int i = rng() % 3; i >= 0; --i) out += " . " + std::string(kParts[rng() % 6]);
  return out;
}

std::string Hex(const std::string& s) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  // unsigned char keeps bytes from 0x80 up positive; a negative value would index before the digit
  // table. "a'" becomes "6127".
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(ConstValueCorpusTest, GeneratedExpressionsEvaluateAsInPhp) {
  if (std::system("php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "php is not installed";
  // The fixed seed, with plain remainders instead of library distributions, yields the same
  // expressions on each run.
  std::mt19937 rng(20261231);
  std::vector<std::string> exprs;
  for (int i = 0; i < 3000; ++i) exprs.push_back(RandomExpr(rng, 0));
  for (int i = 0; i < 300; ++i) exprs.push_back(RandomStringExpr(rng));
  fs::path list = fs::temp_directory_path() / ("phpq_const_exprs_" + std::to_string(getpid()));
  {
    std::ofstream out(list);
    for (const auto& e : exprs) out << e << "\n";
  }
  std::string command = "php " PHPQ_ORACLE_DIR "/const_values.php < " + list.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> answers;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    answers.push_back(line);
  }
  pclose(pipe);
  fs::remove(list);
  // Answers are matched to expressions by index alone, so one missing line would shift the rest;
  // the test stops here instead.
  ASSERT_EQ(answers.size(), exprs.size());
  size_t compared = 0;
  for (size_t i = 0; i < exprs.size(); ++i) {
    std::string_view a = answers[i];
    if (a.starts_with("other")) continue;  // a float or an error in PHP: outside the domain
    // Wrapped in a constant declaration, the expression is then reached as the first constant of
    // the first statement.
    auto parsed = parsecache::ParseText("<?php const X = " + exprs[i] + ";");
    const auto* list_stmt =
        ast::Cast<ast::StmtConstList>(ast::Cast<ast::Root>(parsed->root)->Statements[0]);
    const ast::Node* expr = ast::Cast<ast::StmtConstant>(list_stmt->Consts[0])->Expr;
    std::string ours = EvalConstExpr(expr, "", nullptr, nullptr);
    std::string want(a.substr(a.find('\t') + 1));
    // String answers are compared as hex digits, so quotes and backslashes in the value need no
    // escaping in the line format.
    if (a.starts_with("string")) ours = Hex(ours);
    EXPECT_EQ(ours, want) << exprs[i];
    ++compared;
  }
  std::printf("constant expressions: %zu generated, %zu inside the domain compared\n", exprs.size(),
              compared);
  // Of the 3300 expressions more than 1650 must be compared, so a script answering "other" too
  // often cannot pass unnoticed.
  EXPECT_GT(compared, exprs.size() / 2);
}

}  // namespace
}  // namespace phpq::symbols
