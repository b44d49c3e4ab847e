// Pest tests: top-level `test`, `it` and `describe` calls, read from the tree
// alone.
#include "ast/nodes.h"
#include "base/text.h"
#include "workspace/test_discovery.h"

namespace phpq::workspace {
namespace {

// Turns a file's top-level calls into TestItem records. DiscoverPestTests hands the root's
// statement list to PestScan, whose Run loop drains a stack of frames. For each expression
// statement, Call unwinds the method chain to the function call at its base; then ScanDescribe
// pushes a new frame, or MakeItem appends to the caller's vector. Each frame carries the title and
// lines of its describe, so an item knows its innermost describe only.
constexpr std::string_view kWithMethod = "with";
constexpr std::string_view kDescribe = "describe";
constexpr std::string_view kTest = "test";
constexpr std::string_view kIt = "it";
// `it('adds')` is titled "it adds".
constexpr std::string_view kTitlePrefixFunction = kIt;
constexpr std::string_view kTitlePrefix = "it ";
constexpr std::string_view kPestKind = "pest";
constexpr std::string_view kQuotes = "'\"";

struct Describe {
  std::string title;
  TestRange lines;
};

// Tree lines count from 1 and the result from 0, so StartLine 12 becomes 11. A missing node,
// position or line leaves the field at its default.
TestRange LinesOf(const ast::Node* n) {
  TestRange r;
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  if (p != nullptr && p->StartLine > 0) r.start.line = p->StartLine - 1;
  if (p != nullptr && p->EndLine > 0) r.end.line = p->EndLine - 1;
  return r;
}

const ast::NodeList* StatementsOf(const ast::Node* n) {
  if (const auto* root = ast::As<ast::Root>(n)) return &root->Statements;
  if (const auto* list = ast::As<ast::StmtStmtList>(n)) return &list->Statements;
  if (const auto* ns = ast::As<ast::StmtNamespace>(n)) return &ns->Statements;
  return nullptr;
}

// Null stands for both an index past the end and an entry that is no Argument. Callers pass it
// straight on to ast::As.
const ast::Node* ArgumentValue(const ast::NodeList& args, size_t i) {
  if (i >= args.size()) return nullptr;
  const auto* a = ast::As<ast::Argument>(args[i]);
  return a != nullptr ? a->Expr : nullptr;
}

// The first argument's text when it is a plain string literal, else empty.
std::string FirstStringArgument(const ast::NodeList& args) {
  // An empty literal gives the same result as no literal, and both callers drop the call in that
  // case.
  const auto* s = ast::As<ast::ScalarString>(ArgumentValue(args, 0));
  return s != nullptr ? std::string(base::TrimBytes(s->Value, kQuotes)) : std::string();
}

// The lower-cased name of `f()` or `f\g()` with one part; qualified names
// are not Pest's functions.
std::string CallFunctionName(const ast::ExprFunctionCall* call) {
  if (const auto* id = ast::As<ast::Identifier>(call->Function)) {
    return base::AsciiLowerText(id->Value);
  }
  if (const auto* name = ast::As<ast::NameName>(call->Function); name && name->Parts.size() == 1) {
    if (const auto* part = ast::As<ast::NameNamePart>(name->Parts[0])) {
      return base::AsciiLowerText(part->Value);
    }
  }
  // A callee of another shape, such as `$f()`, gets an empty name, which matches none of the names
  // Call compares with.
  return {};
}

class PestScan {
 public:
  // The vector is borrowed and must outlive the scan.
  explicit PestScan(std::vector<TestItem>* out) : out_(out) {}

  // Describe bodies nest without bound, so the scan keeps its own stack of
  // statement lists; a describe's body is finished before the statement
  // after the describe, which keeps the items in source order.
  void Run(const ast::NodeList& statements) {
    frames_.push_back({&statements, 0, nullptr, Describe{}});
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.expr != nullptr) {
        // Moved out before the pop because `top` refers into frames_, and Call may push a nested
        // describe onto it. An arrow body is a single expression, so its frame runs once.
        Frame f = std::move(top);
        frames_.pop_back();
        Call(f.expr, f.describe);
        continue;
      }
      if (top.next >= top.statements->size()) {
        frames_.pop_back();
        continue;
      }
      // The index moves on before Call runs. For a describe followed by a test, `next` is already
      // 1 when the describe's frame is pushed, so the scan resumes at the test once that frame is
      // drained.
      const auto* e = ast::As<ast::StmtExpression>((*top.statements)[top.next++]);
      if (e == nullptr) continue;
      Describe describe = top.describe;  // Call may grow frames_
      Call(e->Expr, describe);
    }
  }

 private:
  // A statement list being scanned, or one arrow-function body.
  struct Frame {
    // A frame sets either `statements` or `expr`; Run tells the two apart by `expr` being
    // non-null.
    const ast::NodeList* statements = nullptr;
    size_t next = 0;
    const ast::Node* expr = nullptr;
    Describe describe;
  };

  void Call(const ast::Node* expr, const Describe& describe) {
    const ast::NodeList* with_args = nullptr;
    // The tree holds a chain from its last call inwards: `it('adds')->with([1])->group('x')` is
    // met as group, with, then it. The first `with` met is therefore the last one written, and
    // that one is kept.
    while (const auto* m = ast::As<ast::ExprMethodCall>(expr)) {
      const auto* id = ast::As<ast::Identifier>(m->Method);
      if (with_args == nullptr && id != nullptr && base::EqualsAsciiFold(id->Value, kWithMethod)) {
        with_args = &m->Arguments;
      }
      expr = m->Var;
    }
    const auto* call = ast::As<ast::ExprFunctionCall>(expr);
    if (call == nullptr) return;
    std::string name = CallFunctionName(call);
    if (name == kDescribe) {
      ScanDescribe(call);
    } else if (name == kTest || name == kIt) {
      MakeItem(call, name, with_args, describe);
    }
  }

  void ScanDescribe(const ast::ExprFunctionCall* call) {
    Describe inner{FirstStringArgument(call->Arguments), LinesOf(call)};
    // Without a literal title or a second argument the describe is dropped along with its body, so
    // no test inside it is listed.
    if (inner.title.empty() || call->Arguments.size() < 2) return;
    const ast::Node* body = ArgumentValue(call->Arguments, 1);
    if (const auto* closure = ast::As<ast::ExprClosure>(body)) {
      frames_.push_back({&closure->Statements, 0, nullptr, std::move(inner)});
    } else if (const auto* arrow = ast::As<ast::ExprArrowFunction>(body); arrow && arrow->Expr) {
      frames_.push_back({nullptr, 0, arrow->Expr, std::move(inner)});
    }
  }

  void MakeItem(const ast::ExprFunctionCall* call, std::string_view function,
                const ast::NodeList* with_args, const Describe& describe) {
    std::string description = FirstStringArgument(call->Arguments);
    if (description.empty()) return;
    TestItem item;
    item.methodRange = LinesOf(call);
    // `description` may be moved from here on; use `title` below.
    std::string title = function == kTitlePrefixFunction ? std::string(kTitlePrefix) + description
                                                         : std::move(description);
    if (with_args != nullptr) {
      // Only an array literal as the first argument yields names; any other argument leaves
      // dataSets empty.
      if (const auto* array = ast::As<ast::ExprArray>(ArgumentValue(*with_args, 0))) {
        DataSetNamer namer;
        for (const ast::Node* entry : array->Items) {
          const auto* it = ast::As<ast::ExprArrayItem>(entry);
          if (it == nullptr) continue;
          // Name must be called for integer keys too: it returns nothing for them but may advance
          // the count used by later keyless entries.
          if (std::string set = namer.Name(it->Key); !set.empty()) {
            item.dataSets.push_back(std::move(set));
          }
        }
      }
    }
    const bool inside = !describe.title.empty();
    item.id = inside ? describe.title + std::string(kDescribeSeparator) + title : title;
    item.className = describe.title;
    // A test outside a describe has no class-like parent, so its own lines serve as the class
    // range while className stays empty.
    item.classRange = inside ? describe.lines : item.methodRange;
    item.methodName = title;
    item.testTitle = title;
    item.testKind = kPestKind;
    item.describeTitle = describe.title;
    out_->push_back(std::move(item));
  }

  std::vector<TestItem>* out_;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<FileTests> DiscoverPestTests(std::string_view uri, const ast::Node* root) {
  const ast::NodeList* statements = StatementsOf(root);
  if (statements == nullptr) return std::nullopt;
  FileTests out{std::string(uri), {}};
  PestScan(&out.tests).Run(*statements);
  if (out.tests.empty()) return std::nullopt;
  return out;
}

}  // namespace phpq::workspace
