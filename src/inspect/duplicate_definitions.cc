// Functions, constants, class-likes and members defined twice in one file
// where both definitions can run. Each definition keeps the if branches,
// switch clauses and defined() guards around it, so that two definitions
// PHP can never both execute are not reported.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/text.h"
#include "base/utf8.h"
#include "inspect/names.h"
#include "inspect/termination_rules.h"
#include "inspect/text_arena.h"
#include "inspect/walker.h"
#include "symbols/const_expr.h"

namespace phpq::inspect {
namespace {

constexpr std::string_view kCode = "DuplicateDefinition";
constexpr std::string_view kTopMessage = "Another definition with same name exists in this file";
constexpr std::string_view kMethodMessage = "Method with same name already defined in this class";
constexpr std::string_view kConstMessage = "Constant with same name already defined in this class";
constexpr std::string_view kFieldMessage = "Field with same name already defined in this class";
constexpr std::string_view kTopFunction = "top:function:";
// PHP warns "Constant X already defined" for const X plus define('X').
constexpr std::string_view kTopConst = "top:const:";
constexpr std::string_view kDefinePrefix = kTopConst;
constexpr std::string_view kTopClass = "top:class:";
constexpr std::string_view kMemberMethod = "member:method:";
constexpr std::string_view kMemberConst = "member:const:";
// PHP rejects a declared property beside a promoted one of the same name.
constexpr std::string_view kMemberProperty = "member:property:";
constexpr std::string_view kPromotedPrefix = kMemberProperty;
constexpr std::string_view kClassKeyPrefix = "class:";
constexpr std::string_view kAnonymousPrefix = "anonymous:";
constexpr std::string_view kAnonymousNoPosition = "anonymous:?";
constexpr std::string_view kDefineFunction = "define";
constexpr std::string_view kDefinedFunction = "defined";
constexpr int kErrorSeverity = 1;
constexpr int kLevel = 10;
// Keeps the walk within the stack of any thread (a sanitizer's frames are
// several times larger); no definition stands deeper in real code.
constexpr int kMaxDepth = 1024;
// This counts elements, not bytes. A vector whose capacity grew past it is swapped for an empty
// one, so that one huge file does not leave its memory held by the thread for good.
constexpr size_t kMaxKeptRoom = 65536;

// One if statement around a definition and the arm it stands in: 0 is the if body, 1 to n are the
// elseifs in order, and n + 1 is the else. Only one arm of an if runs each time it is reached, so
// equal ifId with different branch keeps two definitions apart.
struct BranchStep {
  int ifId = 0;
  int branch = 0;
};
// The clauses through which control can enter and still reach a definition, both ends included.
// lastClause is the clause that holds the definition; firstClause reaches back over the clauses
// that fall through into it.
struct CaseRange {
  int switchId = 0;
  int firstClause = 0;
  int lastClause = 0;
};
// A body that runs only while the named constant is not yet defined. The id is new for each
// guarded body, so two separate guards for the same name stay distinct.
struct DefinedGuard {
  int guardId = 0;
  std::string_view name;  // of the tree's text or the walker's arena
};
// One definition with the context it was found in. Records with equal keys are candidates for a
// conflict, and the paths, ranges and guard ids then decide whether both can run. definedName and
// guardIds matter for define() calls only; other definitions leave both empty.
struct DefinitionRecord {
  std::string key;
  std::optional<Position> position;
  std::string_view message;
  std::vector<BranchStep> branchPath;
  std::vector<CaseRange> caseRanges;
  std::string definedName;
  std::vector<int> guardIds;
};

// Appends the text Unicode lower-cased.
void AppendLower(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
      ++i;
      continue;
    }
    size_t length = 0;
    const char32_t cp = base::DecodeRune(text.substr(i), &length);
    // A decoder that consumed nothing would leave i in place and loop forever, so at least one
    // byte is always skipped.
    if (length == 0) length = 1;
    base::AppendRune(out, base::LowerRune(cp));
    i += length;
  }
}

// Strips nested parentheses, so ((x)) takes two rounds to reach x. Null input gives null. The loop
// is bounded: past kMaxDepth layers the result is still a bracket node, which callers then fail to
// match as a call or literal.
const ast::Node* Unparenthesize(const ast::Node* node) {
  for (int i = 0; i < kMaxDepth && node != nullptr; ++i) {
    const auto* b = ast::As<ast::ExprBrackets>(node);
    if (b == nullptr) return node;
    node = b->Expr;
  }
  return node;
}

std::optional<Position> PositionValue(const ast::Node* node) {
  if (const Position* p = PositionOf(node)) return *p;
  return std::nullopt;
}

// The call of the named function, by its name less one leading backslash.
const ast::ExprFunctionCall* CallNamed(const ast::Node* expr, std::string_view function,
                                       TextArena* arena) {
  const auto* call = ast::As<ast::ExprFunctionCall>(expr);
  if (call == nullptr) return nullptr;
  std::string_view n = NameTextView(call->Function, arena);
  if (!n.empty() && n.front() == '\\') n.remove_prefix(1);
  // Calls without arguments are refused here, which is what lets the callers read Arguments[0]
  // without a check of their own. The comparison ignores ASCII case, and a qualified name such as
  // foo\define does not match, since only one leading backslash was removed.
  if (!base::EqualsAsciiFold(n, function) || call->Arguments.empty()) return nullptr;
  return call;
}

// A view of the tree's text when no escape is written, else a decoded
// copy kept in the arena.
std::string_view UnquoteStringLiteral(const ast::ScalarString* literal, TextArena* arena) {
  std::string_view text = literal->Value;
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // quote. For 'FOO', five characters long, the view is the three from index 1. Any backslash
  // sends the text to the decoder, whose result is a temporary and so has to be kept in the arena
  // before a view of it can be returned.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front() && text.find('\\') == std::string_view::npos) {
    return text.substr(1, text.size() - 2);
  }
  return arena->Keep(symbols::StringLiteralValue(text));
}

// The constant name of defined('X'), parentheses allowed around both.
std::string_view DefinedCallName(const ast::Node* expr, TextArena* arena) {
  const auto* call = CallNamed(Unparenthesize(expr), kDefinedFunction, arena);
  if (call == nullptr) return {};
  const auto* argument = ast::As<ast::Argument>(call->Arguments[0]);
  if (argument == nullptr) return {};
  const auto* literal = ast::As<ast::ScalarString>(Unparenthesize(argument->Expr));
  return literal != nullptr ? UnquoteStringLiteral(literal, arena) : std::string_view();
}

// (negated, plain): the name of !defined('X'), or of defined('X').
std::pair<std::string_view, std::string_view> DefinedGuardOf(const ast::Node* condition,
                                                             TextArena* arena) {
  // Only a condition that is the defined() test as a whole counts: !defined('X') gives (X, empty)
  // and defined('X') gives (empty, X). A compound such as !defined('X') && $a gives two empty
  // names, as does a negation of something else, because the last line then finds no call.
  const ast::Node* c = Unparenthesize(condition);
  if (const auto* negation = ast::As<ast::ExprBooleanNot>(c)) {
    const std::string_view name = DefinedCallName(negation->Expr, arena);
    if (!name.empty()) return {name, {}};
  }
  return {{}, DefinedCallName(c, arena)};
}

// Walks the tree once and writes a record for each definition it recognises. The stacks for class
// keys, branches, case ranges and guards are pushed before a body is visited and popped after it,
// so Record can copy them as the context of the moment. Names are held as views of the tree or the
// arena, so the tree must outlive the walk, and Reset must run before another tree is visited.
class DefinitionWalker {
 public:
  void Reset() {
    arena.Reset();
    namespaceName = {};
    classKeys.clear();
    branchPath.clear();
    caseRanges.clear();
    guards.clear();
    functionDepth = 0;
    nextIfId = 0;
    nextSwitchId = 0;
    nextGuardId = 0;
    depth = 0;
    // Records are cleared rather than destroyed, so their strings and vectors keep their room for
    // the next run. Only the first `used` can hold anything, which keeps the cost tied to the last
    // run and not to the largest one.
    for (size_t i = 0; i < used; ++i) {
      DefinitionRecord& r = records[i];
      r.key.clear();
      r.position.reset();
      r.message = {};
      r.branchPath.clear();
      r.caseRanges.clear();
      r.definedName.clear();
      r.guardIds.clear();
    }
    used = 0;
    if (records.capacity() > kMaxKeptRoom) std::vector<DefinitionRecord>().swap(records);
  }

  void Visit(const ast::Node* node) {
    // A subtree below the depth limit is skipped silently: its definitions get no records, and the
    // rest of the walk goes on.
    if (node == nullptr || depth >= kMaxDepth) return;
    ++depth;
    VisitNode(node);
    --depth;
  }

  size_t RecordCount() const { return used; }
  const DefinitionRecord& RecordAt(size_t i) const { return records[i]; }

 private:
  void Children(const ast::Node* node) {
    ast::ForEachChild(node, [this](ast::Node* child) { Visit(child); });
  }
  // Tracks that the walk is inside a function body. Only RecordDefineCall reads the counter;
  // function and class declarations nested in a function are still recorded.
  void WithFunction(const ast::Node* node) {
    ++functionDepth;
    Children(node);
    --functionDepth;
  }
  bool InsideClassLike() const { return !classKeys.empty() && !classKeys.back().empty(); }

  // The key under construction: a prefix, then pieces appended.
  std::string& Key(std::string_view prefix) {
    key_.assign(prefix);
    return key_;
  }
  // Appends the name under the current namespace, lower-cased or not.
  void AppendQualified(std::string& out, std::string_view name, bool lower) const {
    if (!namespaceName.empty()) {
      if (lower) {
        AppendLower(out, namespaceName);
      } else {
        out.append(namespaceName);
      }
      out.push_back('\\');
    }
    if (lower) {
      AppendLower(out, name);
    } else {
      out.append(name);
    }
  }

  void VisitNode(const ast::Node* node) {
    switch (node->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(node);
        const std::string_view saved = namespaceName;
        namespaceName = NameTextView(ns->Name, &arena);
        for (const ast::Node* s : ns->Statements) Visit(s);
        // A braced namespace ends with its block, so the outer name comes back. The form without
        // braces holds until the next namespace statement, so its name has to stay in force for
        // the statements visited after this node.
        if (ns->OpenBraceToken != nullptr) namespaceName = saved;
        return;
      }
      case ast::NodeType::StmtFunction: {
        const auto* fn = ast::Cast<ast::StmtFunction>(node);
        const std::string_view name = VariableNameView(fn->Name);
        // A function declared inside a method body also fails this test, since the class key is
        // still on the stack, and gets no record. Its body is visited all the same.
        if (!InsideClassLike() && !name.empty()) {
          AppendQualified(Key(kTopFunction), name, true);
          Record(PositionValue(fn->Name), kTopMessage, {});
        }
        WithFunction(node);
        return;
      }
      case ast::NodeType::ExprClosure:
      case ast::NodeType::ExprArrowFunction:
        WithFunction(node);
        return;
      case ast::NodeType::StmtClassMethod: {
        const auto* method = ast::Cast<ast::StmtClassMethod>(node);
        const std::string_view name = VariableNameView(method->Name);
        if (InsideClassLike() && !name.empty()) {
          const std::string_view cls = classKeys.back();
          std::string& key = Key(kMemberMethod);
          key.append(cls);
          key.push_back(':');
          AppendLower(key, name);
          Record(PositionValue(method->Name), kMethodMessage, {});
          // Promoted parameters are recorded under the property prefix at the moment the
          // constructor is met. Whichever comes later in the walk, the declared property or the
          // promoted one, is the one that gets reported.
          if (base::EqualsAsciiFold(name, "__construct"))
            RecordPromotedProperties(cls, method->Parameters);
        }
        WithFunction(node);
        return;
      }
      case ast::NodeType::StmtConstList: {
        const auto* list = ast::Cast<ast::StmtConstList>(node);
        if (!InsideClassLike()) {
          for (const ast::Node* c : list->Consts) {
            const auto* constant = ast::As<ast::StmtConstant>(c);
            if (constant == nullptr) continue;
            const std::string_view name = VariableNameView(constant->Name);
            if (name.empty()) continue;
            AppendQualified(Key(kTopConst), name, false);
            Record(PositionValue(constant->Name), kTopMessage, {});
          }
        }
        Children(node);
        return;
      }
      case ast::NodeType::StmtClassConstList: {
        const auto* list = ast::Cast<ast::StmtClassConstList>(node);
        if (InsideClassLike()) {
          for (const ast::Node* c : list->Consts) {
            const auto* constant = ast::As<ast::StmtConstant>(c);
            if (constant == nullptr) continue;
            const std::string_view name = VariableNameView(constant->Name);
            if (name.empty()) continue;
            std::string& key = Key(kMemberConst);
            key.append(classKeys.back());
            key.push_back(':');
            key.append(name);
            Record(PositionValue(constant->Name), kConstMessage, {});
          }
        }
        Children(node);
        return;
      }
      case ast::NodeType::StmtPropertyList: {
        const auto* list = ast::Cast<ast::StmtPropertyList>(node);
        if (InsideClassLike()) {
          for (const ast::Node* p : list->Properties) {
            const auto* property = ast::As<ast::StmtProperty>(p);
            if (property == nullptr) continue;
            const std::string_view name = VariableNameView(property->Var);
            if (name.empty()) continue;
            std::string& key = Key(kMemberProperty);
            key.append(classKeys.back());
            key.append(":$");
            key.append(name);
            Record(PositionValue(property->Var), kFieldMessage, {});
          }
        }
        Children(node);
        return;
      }
      case ast::NodeType::StmtClass:
        VisitClassLike(node, ast::Cast<ast::StmtClass>(node)->Name);
        return;
      case ast::NodeType::StmtInterface:
        VisitClassLike(node, ast::Cast<ast::StmtInterface>(node)->Name);
        return;
      case ast::NodeType::StmtTrait:
        VisitClassLike(node, ast::Cast<ast::StmtTrait>(node)->Name);
        return;
      case ast::NodeType::StmtEnum:
        VisitClassLike(node, ast::Cast<ast::StmtEnum>(node)->Name);
        return;
      case ast::NodeType::StmtExpression:
        RecordDefineCall(ast::Cast<ast::StmtExpression>(node));
        Children(node);
        return;
      case ast::NodeType::StmtIf:
        VisitIf(ast::Cast<ast::StmtIf>(node));
        return;
      case ast::NodeType::StmtSwitch:
        VisitSwitch(ast::Cast<ast::StmtSwitch>(node));
        return;
      default:
        Children(node);
        return;
    }
  }

  // Kept in the arena, for the members' keys to copy.
  std::string_view ClassKey(std::string_view name, const ast::Node* node) {
    std::string& key = Key(kClassKeyPrefix);
    if (!name.empty()) {
      AppendQualified(key, name, true);
    } else if (const Position* p = PositionOf(node)) {
      // Two long long values take at most 20 characters each; with the colon and the terminator
      // that is 42, so the text is never cut and n is its true length.
      char digits[48];
      const int n =
          std::snprintf(digits, sizeof digits, "%lld:%lld", static_cast<long long>(p->StartPos),
                        static_cast<long long>(p->StartLine));
      key.assign(kAnonymousPrefix);
      key.append(digits, static_cast<size_t>(n));
    } else {
      return kAnonymousNoPosition;
    }
    return arena.Keep(key);
  }

  void VisitClassLike(const ast::Node* node, const ast::Node* name_node) {
    const std::string_view name = VariableNameView(name_node);
    const bool inside = InsideClassLike();
    // ClassKey builds in the same buffer that the record below uses, so it has to finish first.
    // Its result survives because it points into the arena or at a constant.
    const std::string_view key = ClassKey(name, node);
    if (!inside && !name.empty()) {
      AppendQualified(Key(kTopClass), name, true);
      Record(PositionValue(name_node), kTopMessage, {});
    }
    classKeys.push_back(key);
    Children(node);
    classKeys.pop_back();
  }

  void RecordPromotedProperties(std::string_view cls, const ast::NodeList& parameters) {
    for (const ast::Node* p : parameters) {
      const auto* parameter = ast::As<ast::Parameter>(p);
      if (parameter == nullptr) continue;
      // Any one of the three modifiers promotes a parameter to a property; one without them is a
      // plain argument and declares nothing on the class.
      if (parameter->VisibilityToken == nullptr && parameter->SetVisibilityToken == nullptr &&
          parameter->ReadonlyToken == nullptr) {
        continue;
      }
      const std::string_view name = VariableNameView(parameter->Var);
      if (name.empty()) continue;
      std::string& key = Key(kPromotedPrefix);
      key.append(cls);
      key.append(":$");
      key.append(name);
      Record(PositionValue(parameter->Var), kFieldMessage, {});
    }
  }

  void RecordDefineCall(const ast::StmtExpression* statement) {
    // A define() in a function body runs only when that function is called, if at all, so it is
    // not compared with the others.
    if (functionDepth > 0) return;
    const auto* call = CallNamed(statement->Expr, kDefineFunction, &arena);
    if (call == nullptr) return;
    const auto* argument = ast::As<ast::Argument>(call->Arguments[0]);
    if (argument == nullptr) return;
    const auto* literal = ast::As<ast::ScalarString>(argument->Expr);
    if (literal == nullptr) return;
    const std::string_view name = UnquoteStringLiteral(literal, &arena);
    if (name.empty()) return;
    std::optional<Position> position = PositionValue(literal);
    if (!position) position = PositionValue(argument);
    // The name goes in as written, without the current namespace, because define() takes a full
    // name. So define('A\B', 1) gets the same key as const B inside namespace A, and the two are
    // compared.
    Key(kDefinePrefix).append(name);
    Record(position, kTopMessage, name);
  }

  void WithGuard(std::string_view name, const ast::Node* body) {
    if (name.empty()) {
      Visit(body);
      return;
    }
    guards.push_back({nextGuardId++, name});
    Visit(body);
    guards.pop_back();
  }

  void VisitIf(const ast::StmtIf* node) {
    Visit(node->Cond);
    // The id is taken before the body is visited, so an inner if always has a larger id than the
    // one around it. branchPath is therefore sorted by ifId, an order that ConflictsWithEarlier
    // relies on. The condition is visited first and belongs to no arm.
    const int id = nextIfId++;
    const auto [negated, plain] = DefinedGuardOf(node->Cond, &arena);
    branchPath.push_back({id, 0});
    WithGuard(negated, node->Stmt);
    branchPath.pop_back();
    int i = 1;
    for (const ast::Node* entry : node->ElseIfs) {
      branchPath.push_back({id, i});
      if (const auto* elseif = ast::As<ast::StmtElseIf>(entry)) {
        Visit(elseif->Cond);
        WithGuard(DefinedGuardOf(elseif->Cond, &arena).first, elseif->Stmt);
      } else {
        Visit(entry);
      }
      branchPath.pop_back();
      ++i;
    }
    if (node->Else != nullptr) {
      branchPath.push_back({id, static_cast<int>(node->ElseIfs.size()) + 1});
      const auto* else_node = ast::As<ast::StmtElse>(node->Else);
      // The else of if (defined('X')) runs only when X is missing, so it is guarded just as the
      // body of if (!defined('X')) is. The name comes from the first condition, also when elseifs
      // stand in between.
      WithGuard(plain, else_node != nullptr ? else_node->Stmt : node->Else);
      branchPath.pop_back();
    }
  }

  void VisitSwitch(const ast::StmtSwitch* node) {
    Visit(node->Cond);
    const int id = nextSwitchId++;
    int first = 0;
    int i = 0;
    for (const ast::Node* clause : node->Cases) {
      const ast::NodeList* statements = nullptr;
      if (const auto* c = ast::As<ast::StmtCase>(clause)) {
        Visit(c->Cond);
        statements = &c->Statements;
      } else if (const auto* d = ast::As<ast::StmtDefault>(clause)) {
        statements = &d->Statements;
      }
      caseRanges.push_back({id, first, i});
      if (statements != nullptr) {
        for (const ast::Node* s : *statements) Visit(s);
      } else {
        Visit(clause);
      }
      caseRanges.pop_back();
      // A body that ends the switch stops fall-through, so the next clause can be entered only
      // from itself on. If clause 0 ends with break, clause 1 falls through and clause 2 follows,
      // their ranges are 0-0, 1-1 and 1-2. Clauses 1 and 2 overlap and can both run; clause 0 is
      // apart from both.
      if (statements != nullptr && EndsCaseBody(nullptr, *statements, 0)) first = i + 1;
      ++i;
    }
  }

  // Records key_ with the walker's context; a define() call's name takes
  // the ids of the guards for that name.
  void Record(std::optional<Position> position, std::string_view message,
              std::string_view defined_name) {
    if (used == records.size()) records.emplace_back();
    DefinitionRecord& r = records[used++];
    r.key.assign(key_);
    r.position = position;
    r.message = message;
    r.branchPath.assign(branchPath.begin(), branchPath.end());
    r.caseRanges.assign(caseRanges.begin(), caseRanges.end());
    r.definedName.assign(defined_name);
    r.guardIds.clear();
    if (defined_name.empty()) return;
    // Only guards for this very constant count, compared with case. A define('Y') inside if
    // (!defined('X')) gets no guard id and is judged as unguarded.
    for (const DefinedGuard& g : guards) {
      if (g.name == defined_name) r.guardIds.push_back(g.guardId);
    }
  }

  TextArena arena;
  std::string key_;
  std::string_view namespaceName;
  std::vector<std::string_view> classKeys;
  std::vector<BranchStep> branchPath;
  std::vector<CaseRange> caseRanges;
  std::vector<DefinedGuard> guards;
  int functionDepth = 0;
  int nextIfId = 0;
  int nextSwitchId = 0;
  int nextGuardId = 0;
  int depth = 0;
  // Records are reused across runs: the first `used` are this run's.
  std::vector<DefinitionRecord> records;
  size_t used = 0;
};

// Tells whether some earlier record of the same key can run together with the next one. Each
// earlier record is tested by branches, then by switch clauses, then by guards, and the first that
// passes all three settles it, so a definition is reported once however many it repeats.
bool ConflictsWithEarlier(const DefinitionWalker& walker, std::span<const size_t> earlier,
                          const DefinitionRecord& next) {
  for (size_t index : earlier) {
    const DefinitionRecord& r = walker.RecordAt(index);
    bool apart = false;
    size_t a = 0;
    size_t b = 0;
    // Both paths ascend by ifId, so one merge pass finds the ifs they share. With paths
    // (0,0),(2,1) and (0,0),(3,0), the shared if 0 has equal branches and the rest have no
    // partner, so the two are not apart. With (0,0) and (0,1) they are.
    while (a < r.branchPath.size() && b < next.branchPath.size()) {
      const BranchStep& x = r.branchPath[a];
      const BranchStep& y = next.branchPath[b];
      if (x.ifId < y.ifId) {
        ++a;
      } else if (y.ifId < x.ifId) {
        ++b;
      } else if (x.branch != y.branch) {
        apart = true;
        break;
      } else {
        ++a;
        ++b;
      }
    }
    if (apart) continue;
    for (const CaseRange& x : r.caseRanges) {
      for (const CaseRange& y : next.caseRanges) {
        if (x.switchId == y.switchId &&
            (x.lastClause < y.firstClause || y.lastClause < x.firstClause)) {
          apart = true;
        }
      }
    }
    if (apart) continue;
    // A guarded define() does not run once the constant exists, so an earlier definition outside
    // its guard is no conflict. Two defines of X inside the same if (!defined('X')) body share a
    // guard id, and the second does conflict. An unguarded define() after a guarded one is
    // reported, since nothing stops it from running.
    if (next.definedName.empty() || next.guardIds.empty()) return true;
    for (int id : next.guardIds) {
      if (std::find(r.guardIds.begin(), r.guardIds.end(), id) != r.guardIds.end()) return true;
    }
  }
  return false;
}

struct DefinitionScratch {
  DefinitionWalker walker;
  std::vector<size_t> order;  // record indexes, by key and then walk order
  std::vector<size_t> found;  // records that conflict with an earlier one
};

}  // namespace

void InspectionWalker::CheckDuplicateDefinitions(const ast::Node* root) {
  if (root == nullptr) return;
  thread_local DefinitionScratch scratch;
  DefinitionWalker& walker = scratch.walker;
  walker.Reset();
  walker.Visit(root);
  // Sorting by key, then by walk order, groups each key's records in the
  // order the map of a plain reading would hold them, without a map.
  std::vector<size_t>& order = scratch.order;
  order.clear();
  for (size_t i = 0; i < walker.RecordCount(); ++i) {
    const DefinitionRecord& r = walker.RecordAt(i);
    // A definition without a position is left out altogether: it can neither be reported nor serve
    // as the earlier one for another.
    if (!r.key.empty() && r.position) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int c = walker.RecordAt(a).key.compare(walker.RecordAt(b).key);
    // The index breaks ties because std::sort is not stable. Without it, the order within a key
    // could vary, and the first definition could be reported in place of the second.
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<size_t>& found = scratch.found;
  found.clear();
  size_t group = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const DefinitionRecord& r = walker.RecordAt(order[k]);
    // group is the start of the current run of equal keys. For keys a, a, b it takes the values 0,
    // 0, 2, so the spans of earlier records hold 0, 1 and 0 entries, and the first of each key
    // never conflicts.
    if (walker.RecordAt(order[group]).key != r.key) group = k;
    if (ConflictsWithEarlier(walker, std::span<const size_t>(order.data() + group, k - group), r)) {
      found.push_back(order[k]);
    }
  }
  // Record indexes follow the walk, so sorting them turns key order back into the order in which
  // the definitions were met, and reports come out that way.
  std::sort(found.begin(), found.end());
  for (size_t i : found) {
    const DefinitionRecord& r = walker.RecordAt(i);
    Report(&*r.position, kErrorSeverity, std::string(r.message), kCode, kLevel);
  }
  if (order.capacity() > kMaxKeptRoom) std::vector<size_t>().swap(order);
  if (found.capacity() > kMaxKeptRoom) std::vector<size_t>().swap(found);
  // The scratch lives as long as the thread, while the tree does not have to. Resetting here drops
  // views such as the last namespace name before the tree's text can go away.
  walker.Reset();
}

}  // namespace phpq::inspect
