// PHPUnit tests: methods of the file's test-case classes, from the file's
// Symbols and the project index; the tree is read only for data sets.
#include <unordered_map>
#include <unordered_set>

#include "ast/nodes.h"
#include "base/text.h"
#include "base/utf8.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/names.h"
#include "workspace/test_discovery.h"

namespace phpq::workspace {
namespace {

using symbols::Symbol;
using symbols::SymbolKind;
using symbols::SymbolPtr;

// Lists the test methods of those classes in file_symbols that are the base test case or, by the
// index, a subtype of it. Methods are first grouped by lower-cased owner; each class then takes
// its own group, and IsTestMethod filters it. When a method names a data provider, the provider is
// resolved through the index or the same group, and its body is found in the tree by name and read
// for row keys. Symbols alone decide which tests exist, so a failed tree search costs only the
// data-set names.
constexpr std::string_view kTestPrefix = "test";
constexpr std::string_view kTestAttribute = "Test";
constexpr std::string_view kDataProviderAttribute = "DataProvider";

// `A\B\Test` gives `Test`, and a name without a backslash comes back whole. The result is a view
// into the argument.
std::string_view ShortName(std::string_view name) {
  size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

TestRange LinesOf(const Symbol& s) {
  TestRange r;
  if (s.pos && s.pos->StartLine > 0) r.start.line = s.pos->StartLine - 1;
  if (s.pos && s.pos->EndLine > 0) r.end.line = s.pos->EndLine - 1;
  return r;
}

// The test runner matches the prefix case-sensitively: `TestFoo` is no test.
bool IsTestMethod(const Symbol& method, const phpdoc::DocBlock& doc) {
  if (method.name.starts_with(kTestPrefix)) return true;
  if (doc.is_test) return true;
  for (const auto& attribute : method.attributes()) {
    // Only the last name part is compared, so `#[Test]` and a fully qualified form both match.
    if (ShortName(attribute.name) == kTestAttribute) return true;
  }
  return false;
}

std::string ProviderName(const Symbol& method, const phpdoc::DocBlock& doc) {
  // The doc comment wins over attributes; among the attributes, the first one with an argument is
  // used.
  if (!doc.data_provider.empty()) return doc.data_provider;
  for (const auto& attribute : method.attributes()) {
    if (ShortName(attribute.name) == kDataProviderAttribute && !attribute.args.empty()) {
      return attribute.args[0];
    }
  }
  return {};
}

const ast::NodeList* StatementsOf(const ast::Node* n) {
  if (const auto* root = ast::As<ast::Root>(n)) return &root->Statements;
  if (const auto* list = ast::As<ast::StmtStmtList>(n)) return &list->Statements;
  if (const auto* ns = ast::As<ast::StmtNamespace>(n)) return &ns->Statements;
  return nullptr;
}

std::string NameOf(const ast::Node* n) {
  if (const auto* id = ast::As<ast::Identifier>(n)) return base::AsciiLowerText(id->Value);
  return {};
}

// The body of the first method `method` of a class named `class_short`
// (both lower-cased), entering only the file's statement lists and classes.
// Blocks nest without bound, so the search keeps its own stack.
const ast::Node* FindMethodBody(const ast::Node* root, std::string_view class_short,
                                std::string_view method) {
  std::vector<const ast::Node*> stack{root};
  while (!stack.empty()) {
    const ast::Node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (const ast::NodeList* statements = StatementsOf(n)) {
      // Pushed in reverse so that they pop in source order: for [A, B], B goes in first and A
      // comes out first. "First method" in the contract above depends on this.
      for (size_t i = statements->size(); i-- > 0;) stack.push_back((*statements)[i]);
      continue;
    }
    const auto* c = ast::As<ast::StmtClass>(n);
    // An anonymous class has no name to compare and is passed over. A matching class that lacks
    // the method does not end the search.
    if (c == nullptr || c->Name == nullptr || NameOf(c->Name) != class_short) continue;
    for (const ast::Node* member : c->Statements) {
      const auto* m = ast::As<ast::StmtClassMethod>(member);
      if (m != nullptr && NameOf(m->Name) == method) return m->Stmt;
    }
  }
  return nullptr;
}

// Names of the rows a provider body yields or returns as literals.
std::vector<std::string> DataSetNamesFromBody(const ast::Node* body) {
  std::vector<std::string> names;
  const auto* list = ast::As<ast::StmtStmtList>(body);
  // A method without a statement-list body, or a search that found nothing, ends here with no
  // names.
  if (list == nullptr) return names;
  DataSetNamer namer;
  // Has to run for each entry in source order, because the namer's count depends on the keys
  // before it. After `yield 5 => $row`, a keyless yield is named `#6` if the count had not passed
  // 5 already.
  auto add = [&](const ast::Node* key) {
    if (std::string name = namer.Name(key); !name.empty()) names.push_back(std::move(name));
  };
  // Only direct statements of the body are read; a yield inside a loop or a condition adds no
  // name.
  for (const ast::Node* s : list->Statements) {
    if (const auto* e = ast::As<ast::StmtExpression>(s)) {
      if (const auto* y = ast::As<ast::ExprYield>(e->Expr)) add(y->Key);
    } else if (const auto* r = ast::As<ast::StmtReturn>(s)) {
      if (const auto* array = ast::As<ast::ExprArray>(r->Expr)) {
        for (const ast::Node* item : array->Items) {
          // The empty item after a trailing comma is no entry.
          const auto* it = ast::As<ast::ExprArrayItem>(item);
          if (it != nullptr && it->Val != nullptr) add(it->Key);
        }
      }
    }
  }
  return names;
}

}  // namespace

std::optional<FileTests> DiscoverPhpUnitTests(std::string_view uri,
                                              const symbols::SymbolIndex& index,
                                              const symbols::SymbolList& file_symbols,
                                              const ast::Node* root) {
  // The index hands out a copy, so a concurrent re-index cannot change it.
  std::unordered_set<std::string> test_cases{base::AsciiLowerText(kPhpUnitTestCase)};
  for (const SymbolPtr& sub : index.AllSubtypes(kPhpUnitTestCase)) {
    // Lower-cased on both sides because PHP class names ignore case.
    test_cases.insert(base::AsciiLowerText(sub->fqcn));
  }
  // The raw pointers are borrowed from file_symbols, which keeps the Symbols alive for the whole
  // call. Each group keeps the order of that list.
  std::unordered_map<std::string, std::vector<const Symbol*>> methods_by_owner;
  for (const SymbolPtr& s : file_symbols) {
    if (s->kind == SymbolKind::kMethod) {
      methods_by_owner[base::AsciiLowerText(s->owner_fqcn)].push_back(s.get());
    }
  }

  FileTests out{std::string(uri), {}};
  for (const SymbolPtr& cls : file_symbols) {
    if (cls->kind != SymbolKind::kClass) continue;
    std::string cls_lower = base::AsciiLowerText(cls->fqcn);
    if (!test_cases.contains(cls_lower)) continue;
    auto group = methods_by_owner.find(cls_lower);
    // A class that declares no methods of its own in this file gives no items, even if it inherits
    // tests.
    if (group == methods_by_owner.end()) continue;
    for (const Symbol* method : group->second) {
      phpdoc::DocBlock doc = phpdoc::ParseDocComment(*method->doc);
      if (!IsTestMethod(*method, doc)) continue;
      TestItem item;
      item.id = cls->fqcn + std::string(symbols::kMemberSeparator) + method->name;
      item.className = cls->fqcn;
      item.classRange = LinesOf(*cls);
      item.methodName = method->name;
      item.methodRange = LinesOf(*method);
      item.dataProvider = ProviderName(*method, doc);
      if (!item.dataProvider.empty()) {
        SymbolPtr found =
            index.Lookup(cls->fqcn + std::string(symbols::kMemberSeparator) + item.dataProvider);
        // `root` is the tree of this file alone, so a provider from another file has no body to
        // search here.
        const Symbol* provider =
            found != nullptr && found->kind == SymbolKind::kMethod && found->file == method->file
                ? found.get()
                : nullptr;
        // The class's own methods are tried only when the index has no method under that name. If
        // it has one in another file, provider stays null, so a local method of the same name is
        // not read in its place.
        if (provider == nullptr && (found == nullptr || found->kind != SymbolKind::kMethod)) {
          for (const Symbol* m : group->second) {
            if (base::EqualFold(m->name, item.dataProvider)) {
              provider = m;
              break;
            }
          }
        }
        if (provider != nullptr) {
          // The search uses the provider's owner, not `cls`, since the Symbol found may belong to
          // another class of this file.
          item.dataSets = DataSetNamesFromBody(
              FindMethodBody(root, base::AsciiLowerText(ShortName(provider->owner_fqcn)),
                             base::AsciiLowerText(provider->name)));
        }
      }
      out.tests.push_back(std::move(item));
    }
  }
  if (out.tests.empty()) return std::nullopt;
  return out;
}

}  // namespace phpq::workspace
