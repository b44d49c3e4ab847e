// Taint analysis: one walk of the file that remembers which plain
// variables hold data of a source's taint type and reports such data, or a
// source's result, passed to a sink of that type.

#include "inspect/taint.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/text.h"
#include "containers/hash_map.h"
#include "inspect/names.h"
#include "symbols/names.h"

namespace phpq::inspect {
namespace {

constexpr std::string_view kCode = "TaintedDataInSink";
constexpr std::string_view kFunctionSinkMessage = "Tainted %s data reaches the sink %s()";
constexpr std::string_view kStaticSinkMessage = "Tainted %s data reaches the sink %s::%s()";
constexpr InspectionLevel kLevel = 9;
// Keeps the walk within the stack of any thread (a sanitizer's frames are
// several times larger).
constexpr int kMaxDepth = 1024;
// A map is emptied in place up to 4096 entries; one with 4097 is replaced by a small new one, so a
// single huge file does not pin its table to the thread.
constexpr int64_t kMaxKeptEntries = 4096;

// Variable name (without "$") to taint type, both views alive for the run.
using TaintMap = containers::HashMap<std::string_view, std::string_view>;

bool Contains(const std::vector<std::string_view>& set, std::string_view type) {
  return std::find(set.begin(), set.end(), type) != set.end();
}

// The walker's storage, kept by the thread between runs.
struct TaintScratch {
  TextArena arena;
  // One set per function body the walk is in; frames[0] is the file's.
  std::vector<TaintMap> frames;

  // Arena and maps are emptied together: an entry left behind would hold views of arena memory
  // that the next run may overwrite.
  void Reset() {
    arena.Reset();
    for (TaintMap& m : frames) {
      if (m.Len() > kMaxKeptEntries) {
        m = TaintMap(8);
      } else {
        m.Reset();
      }
    }
  }
};

class TaintWalker {
 public:
  TaintWalker(const WorkspaceView* workspace, const InspectionSettings* settings,
              std::vector<DiagnosticRecord>* findings, TaintScratch* scratch)
      : workspace_(workspace), settings_(settings), findings_(findings), scratch_(scratch) {
    // Tainted() indexes frames[0] from the first node on, so the file's own set must exist before
    // the walk.
    if (scratch_->frames.empty()) scratch_->frames.emplace_back(8);
  }

  void Visit(const ast::Node* node) {
    // The root is entered at depth 0, so 1024 nested levels are walked; a subtree below them is
    // left out and yields no findings.
    if (node == nullptr || depth_ >= kMaxDepth) return;
    ++depth_;
    VisitNode(node);
    --depth_;
  }

 private:
  // Looks the set up anew at each use: entering a deeper function can grow frames and move the
  // maps, so a reference must not be held across Visit.
  TaintMap& Tainted() { return scratch_->frames[frame_]; }

  void Children(const ast::Node* node) {
    ast::ForEachChild(node, [this](ast::Node* child) { Visit(child); });
  }

  // A function or method body starts with no tainted variables and the
  // enclosing ones come back after it: a same-named variable of another
  // function holds other data. Closures share the enclosing set.
  void WithFreshSet(const ast::Node* node) {
    // frame_ grows by one at a time, so it is at most equal to the size here and one new map is
    // enough. Clearing the map on the way out leaves it empty for the next function at the same
    // nesting.
    ++frame_;
    if (frame_ == scratch_->frames.size()) scratch_->frames.emplace_back(8);
    Children(node);
    Tainted().Reset();
    --frame_;
  }

  void VisitNode(const ast::Node* node) {
    switch (node->node_type) {
      case ast::NodeType::ExprAssign:
        // TrackAssignment visits both sides itself; calling Children here as well would report a
        // sink in them twice.
        TrackAssignment(ast::Cast<ast::ExprAssign>(node));
        return;
      case ast::NodeType::StmtClass: {
        const std::string_view saved = className_;
        className_ = NameTextView(ast::Cast<ast::StmtClass>(node)->Name, &scratch_->arena);
        Children(node);
        className_ = saved;
        return;
      }
      case ast::NodeType::StmtFunction:
      case ast::NodeType::StmtClassMethod:
        WithFreshSet(node);
        return;
      case ast::NodeType::ExprFunctionCall:
        CheckFunctionSink(ast::Cast<ast::ExprFunctionCall>(node));
        Children(node);
        return;
      case ast::NodeType::ExprStaticCall:
        CheckStaticSink(ast::Cast<ast::ExprStaticCall>(node));
        Children(node);
        return;
      default:
        Children(node);
        return;
    }
  }

  // A taint type of the expression's value, or "".
  std::string_view TaintOf(const ast::Node* expr) {
    if (expr == nullptr) return {};
    std::optional<TaintSets> sets;
    switch (expr->node_type) {
      case ast::NodeType::ExprVariable: {
        const std::string_view name = VariableNameView(expr);
        if (name.empty()) return {};
        const std::string_view* type = Tainted().Get(name);
        return type != nullptr ? *type : std::string_view();
      }
      case ast::NodeType::ExprFunctionCall:
        sets = TaintSetsOf(LookupTaintFunction(
            workspace_,
            NameTextView(ast::Cast<ast::ExprFunctionCall>(expr)->Function, &scratch_->arena)));
        break;
      case ast::NodeType::ExprStaticCall:
        sets = TaintSetsOf(ClassMethodSymbol(workspace_, expr, &scratch_->arena));
        break;
      default:
        // Taint passes only through a plain variable or the direct result of a call; other
        // expressions, such as a concatenation, count as untainted.
        return {};
    }
    if (!sets || sets->sources.empty()) return {};
    // The symbol's text lives no longer than the symbol: kept for the run.
    return scratch_->arena.Keep(sets->sources.front());
  }

  void TrackAssignment(const ast::ExprAssign* assign) {
    // The right side is judged against the set as it stands before the assignment. With $a =
    // source(); $b = $a; $a = 'x'; the first adds a, the second copies its type to b, and the
    // third deletes a while b stays tainted.
    const std::string_view taint = TaintOf(assign->Expr);
    // Assigning to a property or an array element changes no entry; its two sides are still
    // visited for the sinks in them.
    if (ast::As<ast::ExprVariable>(assign->Var) != nullptr) {
      const std::string_view name = VariableNameView(assign->Var);
      if (name.empty()) return;
      if (!taint.empty()) {
        Tainted().Set(name, taint, true);
      } else {
        Tainted().Delete(name);
      }
    }
    Visit(assign->Expr);
    Visit(assign->Var);
  }

  // The tainted arguments whose type the sinks take, each reported.
  template <typename MakeMessage>
  void CheckArguments(const ast::NodeList& arguments, const TaintSets& sets, const ast::Node* at,
                      MakeMessage make_message) {
    for (const ast::Node* a : arguments) {
      const auto* argument = ast::As<ast::Argument>(a);
      const std::string_view taint = TaintOf(argument != nullptr ? argument->Expr : a);
      // Types must match exactly: html data in a sink that takes only sql is passed over. Two
      // tainted arguments give two findings at the same position.
      if (taint.empty() || !Contains(sets.sinks, taint)) continue;
      FileWarning(*findings_, settings_, kCode, kLevel, PositionOf(at), make_message(taint));
    }
  }

  void CheckFunctionSink(const ast::ExprFunctionCall* call) {
    const std::string_view name = NameTextView(call->Function, &scratch_->arena);
    if (name.empty()) return;
    const std::optional<TaintSets> sets = TaintSetsOf(LookupTaintFunction(workspace_, name));
    if (!sets || sets->sinks.empty()) return;
    CheckArguments(call->Arguments, *sets, call->Function, [&](std::string_view taint) {
      return FormatMessage(kFunctionSinkMessage, {taint, name});
    });
  }

  void CheckStaticSink(const ast::ExprStaticCall* call) {
    symbols::SymbolPtr cls;
    const std::optional<TaintSets> sets =
        TaintSetsOf(ClassMethodSymbol(workspace_, call, &scratch_->arena, &cls));
    // ClassMethodSymbol fills cls only along with a method, and the message needs the class for
    // its fqcn, which can differ from the name written in the call.
    if (!sets || sets->sinks.empty() || cls == nullptr) return;
    const std::string_view method = VariableNameView(call->Call);
    CheckArguments(call->Arguments, *sets, call->Call, [&](std::string_view taint) {
      return FormatMessage(kStaticSinkMessage, {taint, cls->fqcn, method});
    });
  }

  const WorkspaceView* workspace_;
  const InspectionSettings* settings_;
  std::vector<DiagnosticRecord>* findings_;
  TaintScratch* scratch_;
  size_t frame_ = 0;
  std::string_view className_;  // kept as the walk's context; no check reads it
  int depth_ = 0;
};

// Trims, drops one leading backslash and trims again, so " \strlen " becomes "strlen". A second
// backslash would stay.
std::string_view WithoutLeadingBackslash(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  if (name.starts_with('\\')) name.remove_prefix(1);
  return base::TrimAsciiSpace(name);
}

}  // namespace

std::optional<TaintSets> TaintSetsOf(symbols::SymbolPtr symbol) {
  if (symbol == nullptr || symbol->taints().empty()) return std::nullopt;
  TaintSets sets;
  for (const phpdoc::TaintTag& t : symbol->taints()) {
    switch (t.kind) {
      case phpdoc::TaintKind::kSource:
        sets.sources.push_back(t.type);
        break;
      case phpdoc::TaintKind::kSink:
        sets.sinks.push_back(t.type);
        break;
      case phpdoc::TaintKind::kEscape:
        sets.escapes.push_back(t.type);
        break;
    }
  }
  // A result thus means that at least one list has an entry, not which one, so callers still test
  // the list they need.
  if (sets.sources.empty() && sets.sinks.empty() && sets.escapes.empty()) return std::nullopt;
  // Moved in last, after the loop has read through it. Only the pointer moves, so the views taken
  // above stay valid.
  sets.symbol = std::move(symbol);
  return sets;
}

symbols::SymbolPtr LookupTaintFunction(const WorkspaceView* workspace, std::string_view name) {
  name = WithoutLeadingBackslash(name);
  if (workspace == nullptr || name.empty()) return nullptr;
  symbols::SymbolPtr s = workspace->LookupSymbol(name);
  if (s == nullptr) s = workspace->LookupSymbolByShortName(name);
  // The kind is tested after both lookups: a class found under the full name gives null and does
  // not bring on the short-name lookup.
  if (s == nullptr || s->kind != symbols::SymbolKind::kFunction) return nullptr;
  return s;
}

symbols::SymbolPtr ClassMethodSymbol(const WorkspaceView* workspace, const ast::Node* call,
                                     TextArena* arena, symbols::SymbolPtr* cls) {
  const auto* c = ast::As<ast::ExprStaticCall>(call);
  if (workspace == nullptr || c == nullptr) return nullptr;
  const std::string_view method = VariableNameView(c->Call);
  const std::string_view class_name = NameTextView(c->Class, arena);
  if (method.empty() || class_name.empty()) return nullptr;
  symbols::SymbolPtr owner = workspace->LookupSymbol(class_name);
  if (owner == nullptr) owner = workspace->LookupSymbolByShortName(class_name);
  if (owner == nullptr) return nullptr;
  // Only the class's own fqcn is tried, with no walk up to its parents.
  symbols::SymbolPtr found =
      workspace->LookupSymbol(arena->Join({owner->fqcn, symbols::kMemberSeparator, method}));
  // *cls is written only on success; otherwise the caller's pointer keeps its value. The move must
  // follow the Join above, which reads owner.
  if (found != nullptr && cls != nullptr) *cls = std::move(owner);
  return found;
}

void FileWarning(std::vector<DiagnosticRecord>& findings, const InspectionSettings* settings,
                 std::string_view code, InspectionLevel level, const Position* pos,
                 std::string message) {
  constexpr Severity kWarning = 2;
  const Severity severity =
      EffectiveSeverity(settings, kWarning, code, level, pos != nullptr ? pos->StartLine : 0);
  if (severity == kSeverityOff) return;
  DiagnosticRecord r;
  if (pos != nullptr) r.Pos = *pos;
  r.Message = std::move(message);
  r.Severity = severity;
  r.Code = std::string(code);
  findings.push_back(std::move(r));
}

std::vector<DiagnosticRecord> RunTaintCheck(const ast::Node* root, const WorkspaceView* workspace,
                                            std::vector<DiagnosticRecord> findings,
                                            const InspectionSettings* settings) {
  if (root == nullptr || workspace == nullptr) return findings;
  // Null settings let the check run. The maximum is tested by itself, so the result does not
  // depend on how kLevelMax compares with 9.
  if (settings != nullptr && settings->Level != kLevelMax && settings->Level < kLevel) {
    return findings;
  }
  thread_local TaintScratch scratch;
  scratch.Reset();
  TaintWalker(workspace, settings, &findings, &scratch).Visit(root);
  // Views of this file's text must not stay in the thread's maps, since the caller may free the
  // tree once this returns.
  scratch.Reset();
  return findings;
}

}  // namespace phpq::inspect
