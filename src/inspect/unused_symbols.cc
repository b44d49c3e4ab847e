// Private members and top-level symbols that nothing in the project uses,
// by the workspace's usage counters. The file's current tree gives where
// each declaration's name stands now, so that a finding lands on it even
// when the index is older than the text.

#include "inspect/unused_symbols.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/text.h"
#include "containers/fold_map.h"
#include "inspect/names.h"
#include "inspect/text_arena.h"
#include "inspect/texts.h"
#include "symbols/const_expr.h"
#include "symbols/names.h"
#include "symbols/symbol.h"

namespace phpq::inspect {
namespace {

// Compares the workspace's usage counters with the symbols a file declares and files a finding for
// those whose counts show no use. For private members the tree is also searched for calls and
// strings that may reach them uncounted. The first finding that needs a current position starts
// one walk of the tree, which fills per-thread maps from names to positions; a name not found
// there falls back to the position stored in the symbol. A lease clears the maps before and after
// each check, so nothing taken from them may be kept past the call.
constexpr std::string_view kPrivateCode = "UnusedPrivateMember";
constexpr std::string_view kTopLevelCode = "UnusedTopLevelSymbol";
constexpr std::string_view kPrivateMessage = texts::kUnusedPrivateMemberMessage;
constexpr std::string_view kMethodWord = texts::kMemberMethodWord;
constexpr std::string_view kPropertyWord = texts::kMemberPropertyWord;
constexpr std::string_view kNeverUsed = texts::kNeverUsedQualifier;
constexpr std::string_view kNeverRead = texts::kNeverReadQualifier;
constexpr std::string_view kNeverWritten = texts::kNeverWrittenQualifier;
constexpr std::string_view kFunctionMessage = "Function '%s' is never called";
constexpr std::string_view kConstantMessage = "Constant '%s' is never read";
constexpr std::string_view kClassLikeMessage = "%s '%s' is never used";
constexpr Severity kPrivateSeverity = 3;
constexpr Severity kTopLevelSeverity = 4;
constexpr InspectionLevel kLevel = 1;
constexpr DiagTag kUnnecessary = 1;
// Keeps the walks within the stack of any thread (a sanitizer's frames are
// several times larger); no declaration stands deeper in real code.
constexpr int kMaxDepth = 1024;
// A map grown past this many entries is dropped instead of kept.
constexpr int64_t kMaxKeptEntries = 16384;

constexpr std::array<std::string_view, 17> kMagicMethods = {
    "__get",       "__set",        "__isset",       "__unset",  "__destruct",  "__construct",
    "__call",      "__callstatic", "__tostring",    "__invoke", "__set_state", "__clone",
    "__debuginfo", "__serialize",  "__unserialize", "__sleep",  "__wakeup"};

using Positions = containers::FoldMap<Position, std::string_view>;

// Cuts a qualified name down to what follows the last backslash, so 'App\Models\User' gives 'User'
// and a name without a backslash comes back whole. Member keys need this form because the walker
// builds them from the bare class name in the declaration.
std::string_view ShortName(std::string_view fqcn) {
  const size_t slash = fqcn.rfind('\\');
  return slash == std::string_view::npos ? fqcn : fqcn.substr(slash + 1);
}

// The position maps of one call, kept by the thread between calls.
struct PositionScratch {
  TextArena arena;
  Positions members{64};
  Positions functions{16};
  Positions classLikes{16};

  void Reset() {
    arena.Reset();
    for (Positions* m : {&members, &functions, &classLikes}) {
      // The arena and the maps are cleared together, because the member keys are joined in the
      // arena. A map with exactly 16384 entries is still reused; one more and it is replaced by a
      // small one, so a single huge file does not hold its memory on the thread.
      if (m->Len() > kMaxKeptEntries) {
        *m = Positions(16);
      } else {
        m->Reset();
      }
    }
  }
};

// Fills the maps the caller asks for in one walk of the tree.
class PositionWalker {
 public:
  PositionWalker(PositionScratch* scratch, bool members, bool top_level)
      : scratch_(scratch), members_(members), topLevel_(top_level) {}

  // Each nested call goes through here by way of VisitNode and Children, so depth_ is the current
  // nesting. Nodes at the limit are passed over with all they contain; a declaration there gets no
  // entry and its finding uses the symbol's stored position.
  void Visit(const ast::Node* node) {
    if (node == nullptr || depth_ >= kMaxDepth) return;
    ++depth_;
    VisitNode(node);
    --depth_;
  }

 private:
  void Children(const ast::Node* node) {
    ast::ForEachChild(node, [this](ast::Node* child) { Visit(child); });
  }

  // Drops nameless declarations and nodes without a position, so a lookup that succeeds yields a
  // real position.
  static void Put(Positions* map, std::string_view key, const ast::Node* at) {
    if (key.empty()) return;
    if (const Position* p = PositionOf(at)) map->Set(key, *p, false);
  }

  // An empty owner means the walk is not directly inside a class or trait that records members,
  // and nothing is stored. The key is owner, separator, name; CheckUnusedPrivateMembers joins its
  // lookup key from the same three parts, so the two must change together.
  void MemberKey(const ast::Node* at, std::string_view separator, std::string_view name) {
    if (owner_.empty() || name.empty()) return;
    Put(&scratch_->members, scratch_->arena.Join({owner_, separator, name}), at);
  }

  // A class-like's members are recorded under its name; interfaces, enums
  // and anonymous classes record none.
  void ClassLike(const ast::Node* node, const ast::Node* name_node, bool owns_members) {
    const std::string_view name = VariableNameView(name_node);
    if (topLevel_) Put(&scratch_->classLikes, name, name_node);
    // The previous owner is put back after the children, so members that follow a nested
    // class-like are again recorded under the outer one. An interface or enum sets an empty owner,
    // which makes MemberKey ignore what it declares.
    const std::string_view saved = owner_;
    owner_ = owns_members ? name : std::string_view();
    Children(node);
    owner_ = saved;
  }

  void VisitNode(const ast::Node* node) {
    switch (node->node_type) {
      case ast::NodeType::StmtClass:
        ClassLike(node, ast::Cast<ast::StmtClass>(node)->Name, true);
        return;
      case ast::NodeType::StmtTrait:
        ClassLike(node, ast::Cast<ast::StmtTrait>(node)->Name, true);
        return;
      case ast::NodeType::StmtInterface:
        ClassLike(node, ast::Cast<ast::StmtInterface>(node)->Name, false);
        return;
      case ast::NodeType::StmtEnum:
        ClassLike(node, ast::Cast<ast::StmtEnum>(node)->Name, false);
        return;
      case ast::NodeType::StmtFunction: {
        const auto* fn = ast::Cast<ast::StmtFunction>(node);
        // The walk enters bodies too, so a function declared inside another function or a method
        // is also recorded, under its plain name.
        if (topLevel_) Put(&scratch_->functions, VariableNameView(fn->Name), fn->Name);
        Children(node);
        return;
      }
      case ast::NodeType::StmtClassMethod: {
        const auto* method = ast::Cast<ast::StmtClassMethod>(node);
        // Has to run before the owner is cleared below: the method and its promoted parameters
        // belong to the enclosing class, and MemberKey stores nothing without an owner.
        if (members_) {
          MemberKey(method->Name, symbols::kMemberSeparator, VariableNameView(method->Name));
          // Promoted constructor parameters are properties of the class.
          for (const ast::Node* p : method->Parameters) {
            const auto* parameter = ast::As<ast::Parameter>(p);
            // Any one of the three modifiers makes a parameter a property, so 'readonly int $id'
            // counts even with no visibility written. A parameter with none of them is an ordinary
            // local and is left out.
            if (parameter == nullptr ||
                (parameter->VisibilityToken == nullptr &&
                 parameter->SetVisibilityToken == nullptr && parameter->ReadonlyToken == nullptr)) {
              continue;
            }
            MemberKey(parameter->Var, symbols::kPropertySeparator,
                      VariableNameView(parameter->Var));
          }
        }
        // Classes declared in the body are not members.
        const std::string_view saved = owner_;
        owner_ = {};
        Children(node);
        owner_ = saved;
        return;
      }
      case ast::NodeType::StmtPropertyList: {
        const auto* list = ast::Cast<ast::StmtPropertyList>(node);
        if (members_) {
          // One declaration can hold several properties: 'private $a, $b;' records two entries,
          // each at its own variable.
          for (const ast::Node* p : list->Properties) {
            const auto* property = ast::As<ast::StmtProperty>(p);
            if (property == nullptr) continue;
            MemberKey(property->Var, symbols::kPropertySeparator, VariableNameView(property->Var));
          }
        }
        Children(node);
        return;
      }
      default:
        Children(node);
        return;
    }
  }

  PositionScratch* scratch_;
  bool members_;
  bool topLevel_;
  std::string_view owner_;
  int depth_ = 0;
};

// Returns the scratch's maps cleared on every way out.
class ScratchLease {
 public:
  // All leases on a thread share one scratch. A second lease taken while the first is alive would
  // empty the maps and the arena under it, so the checks must not be nested on one thread.
  ScratchLease() { scratch_.Reset(); }
  ~ScratchLease() { scratch_.Reset(); }
  PositionScratch& operator*() { return scratch_; }

 private:
  static thread_local PositionScratch scratch_;
};
thread_local PositionScratch ScratchLease::scratch_;

// Settles the severity first and drops the finding when it is off. A finding without a position is
// still filed; its line is passed on as 0 when the severity is worked out.
void File(std::vector<DiagnosticRecord>& findings, const InspectionSettings* settings,
          Severity default_severity, std::string_view code, std::optional<Position> position,
          std::string message) {
  const Severity severity = EffectiveSeverity(settings, default_severity, code, kLevel,
                                              position ? position->StartLine : 0);
  if (severity == kSeverityOff) return;
  DiagnosticRecord r;
  r.Pos = position;
  r.Message = std::move(message);
  r.Severity = severity;
  r.Tags = {kUnnecessary};
  r.Code = std::string(code);
  findings.push_back(std::move(r));
}

// Prefers the position in the current tree over the one in the index. The result may still be
// empty if the symbol has no position either.
std::optional<Position> FoundOr(const Positions& map, std::string_view key,
                                const symbols::Symbol& symbol) {
  if (!key.empty()) {
    if (const Position* p = map.Get(key)) return *p;
  }
  return symbol.pos;
}

std::string_view ClassLikeWord(symbols::SymbolKind kind) {
  switch (kind) {
    case symbols::SymbolKind::kInterface:
      return "Interface";
    case symbols::SymbolKind::kTrait:
      return "Trait";
    case symbols::SymbolKind::kEnum:
      return "Enum";
    default:
      return "Class";
  }
}

// The member's name as a whole string, or after "::" ('self::m'): a
// callable or a name list the counters cannot follow.
bool NamesMember(const ast::ScalarString* literal, std::string_view name, bool fold) {
  std::string_view text = literal->Value;
  // The literal needs matching quotes at both ends and room for the name between them. For the
  // name 'save' that is at least 6 characters, so a shorter literal is turned away before any
  // decoding.
  if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') ||
      text.back() != text.front() || text.size() < name.size() + 2) {
    return false;
  }
  std::string decoded;
  // Only a literal with a backslash needs decoding; the others are compared in place with the
  // quotes cut off. The text then views the decoded string, which is why that string is declared
  // outside the branch and lives until the comparison.
  if (text.find('\\') != std::string_view::npos) {
    decoded = symbols::StringLiteralValue(text);
    text = decoded;
  } else {
    text = text.substr(1, text.size() - 2);
  }
  // Keeps what follows the last '::', so 'self::save' is compared as 'save'.
  if (const size_t colons = text.rfind("::"); colons != std::string_view::npos) {
    text.remove_prefix(colons + 2);
  }
  // PHP method names ignore case and property names do not, so the caller chooses the comparison.
  return fold ? base::EqualsAsciiFold(text, name) : text == name;
}

// Finds an instance call of the method name or, when asked, a string
// literal naming the member.
class MethodCallFinder {
 public:
  MethodCallFinder(std::string_view name, bool calls, bool strings, bool fold)
      : name_(name), calls_(calls), strings_(strings), fold_(fold) {}

  // Stops at the first match. The early returns stand before the depth is raised, so the counter
  // stays balanced; a match nested past the limit is not found.
  bool Visit(const ast::Node* node) {
    if (node == nullptr || depth_ >= kMaxDepth) return false;
    // The receiver is not examined: '$other->save()' counts as a call of save whatever class
    // $other has. This errs towards silence, since a match keeps the method from being reported.
    if (const auto* call = ast::As<ast::ExprMethodCall>(node); call != nullptr && calls_) {
      if (base::EqualsAsciiFold(VariableNameView(call->Method), name_)) return true;
    }
    if (const auto* literal = ast::As<ast::ScalarString>(node); literal != nullptr && strings_) {
      if (NamesMember(literal, name_, fold_)) return true;
    }
    ++depth_;
    bool found = false;
    ast::ForEachChild(node, [&](ast::Node* child) {
      // The remaining children are still handed over after a match, but no longer searched.
      if (!found) found = Visit(child);
    });
    --depth_;
    return found;
  }

 private:
  std::string_view name_;
  bool calls_;
  bool strings_;
  bool fold_;
  int depth_ = 0;
};

}  // namespace

// The whole name has to match, ignoring ASCII case: '__toString' is found, '__toStringX' is not.
bool IsMagicMethodName(std::string_view name) {
  for (std::string_view m : kMagicMethods) {
    if (base::EqualsAsciiFold(name, m)) return true;
  }
  return false;
}

bool MethodNameCalledInFile(const ast::Node* root, std::string_view name) {
  if (name.empty()) return false;
  return MethodCallFinder(name, true, false, true).Visit(root);
}

// The method flag doubles as the case rule: true folds ASCII case, false compares exactly.
bool MemberNamedInString(const ast::Node* root, std::string_view name, bool method) {
  if (name.empty()) return false;
  return MethodCallFinder(name, false, true, method).Visit(root);
}

std::vector<DiagnosticRecord> CheckUnusedPrivateMembers(const ast::Node* root,
                                                        std::string_view file_path,
                                                        const InspectionSettings* settings,
                                                        const WorkspaceView* workspace,
                                                        std::vector<DiagnosticRecord> findings) {
  if (workspace == nullptr || file_path.empty()) return findings;
  const std::vector<symbols::SymbolPtr> declared = workspace->SymbolsForFile(file_path);
  if (declared.empty()) return findings;
  ScratchLease lease;
  PositionScratch& scratch = *lease;
  // The tree is walked for the first finding only: most files have none.
  bool walked = false;
  auto maps = [&]() -> const PositionScratch& {
    // An empty root leaves the maps empty, and the findings then take the stored positions.
    if (!walked) PositionWalker(&scratch, true, false).Visit(root);
    walked = true;
    return scratch;
  };
  for (const symbols::SymbolPtr& s : declared) {
    // The kind is checked next, so private constants and other private symbols get no finding
    // here.
    if (s == nullptr || s->visibility != symbols::Visibility::kPrivate) continue;
    const bool method = s->kind == symbols::SymbolKind::kMethod;
    if (!method && s->kind != symbols::SymbolKind::kProperty) continue;
    std::string_view name = s->name;
    if (method && IsMagicMethodName(name)) continue;
    const UsageCounts counts = workspace->UsageCountersOf(s->fqcn);
    const int64_t reads = counts.property_reads + counts.static_property_reads;
    const int64_t writes = counts.property_writes + counts.static_property_writes;
    // A method is judged by its calls alone, a property by reads plus writes. With 0 reads and 2
    // writes a property has 2 uses and goes on to be reported as never read.
    const int64_t uses = method ? counts.static_calls + counts.instance_calls : reads + writes;
    // The tree is searched only once the counters show no use, so the costly walk is spared for
    // members already known to be used.
    if (method && uses == 0 && MethodNameCalledInFile(root, name)) continue;
    // '$cache' becomes 'cache', the form that string literals and the position keys use. The
    // message keeps the name as declared.
    const std::string_view bare = !method && name.starts_with('$') ? name.substr(1) : name;
    // Callables and name lists ([__CLASS__, 'm'], 'self::m') reach members
    // the counters cannot see.
    if (uses == 0 && MemberNamedInString(root, bare, method)) continue;
    std::string_view qualifier;
    if (uses == 0) {
      qualifier = kNeverUsed;
    } else if (!method && reads == 0) {
      qualifier = kNeverRead;
    } else if (!method && writes == 0) {
      qualifier = kNeverWritten;
    } else {
      continue;
    }
    const std::string_view key = scratch.arena.Join(
        {ShortName(s->owner_fqcn), method ? symbols::kMemberSeparator : symbols::kPropertySeparator,
         bare});
    File(findings, settings, kPrivateSeverity, kPrivateCode, FoundOr(maps().members, key, *s),
         FormatMessage(kPrivateMessage, {method ? kMethodWord : kPropertyWord, name, qualifier}));
  }
  return findings;
}

std::vector<DiagnosticRecord> CheckUnusedTopLevelSymbols(const ast::Node* root,
                                                         std::string_view file_path,
                                                         const InspectionSettings* settings,
                                                         const WorkspaceView* workspace,
                                                         std::vector<DiagnosticRecord> findings) {
  if (workspace == nullptr || file_path.empty()) return findings;
  const std::vector<symbols::SymbolPtr> declared = workspace->SymbolsForFile(file_path);
  if (declared.empty()) return findings;
  // A project whose only declarations are this file's uses none of them
  // from elsewhere: every finding would be noise.
  const std::optional<int64_t> counted = workspace->SymbolCount();
  const int64_t total = counted ? *counted : static_cast<int64_t>(workspace->All().size());
  // With 3 symbols in the file and 3 in the project the check ends here; with 4 in the project it
  // goes on. The workspace's own count is preferred, and listing every symbol is the fallback.
  if (total <= static_cast<int64_t>(declared.size())) return findings;
  ScratchLease lease;
  PositionScratch& scratch = *lease;
  // The tree is walked for the first finding only: most files have none.
  bool walked = false;
  auto maps = [&]() -> const PositionScratch& {
    if (!walked) PositionWalker(&scratch, false, true).Visit(root);
    walked = true;
    return scratch;
  };
  for (const symbols::SymbolPtr& s : declared) {
    if (s == nullptr) continue;
    // A break in a case leaves the switch and moves on to the next symbol. Methods, properties and
    // other kinds not listed fall to the default and are ignored.
    switch (s->kind) {
      case symbols::SymbolKind::kFunction:
        if (workspace->UsageCountersOf(s->fqcn).function_calls != 0) break;
        File(findings, settings, kTopLevelSeverity, kTopLevelCode,
             FoundOr(maps().functions, s->name, *s), FormatMessage(kFunctionMessage, {s->name}));
        break;
      case symbols::SymbolKind::kConst:
        if (workspace->UsageCountersOf(s->fqcn).const_reads != 0) break;
        // The walker keeps no map of constants, so the stored position is used directly and a
        // constant alone does not start the tree walk.
        File(findings, settings, kTopLevelSeverity, kTopLevelCode, s->pos,
             FormatMessage(kConstantMessage, {s->name}));
        break;
      case symbols::SymbolKind::kClass:
      case symbols::SymbolKind::kInterface:
      case symbols::SymbolKind::kTrait:
      case symbols::SymbolKind::kEnum:
        // A class-like without a name could not be named in the message.
        if (s->name.empty()) break;
        // The kind selects which count applies, so the same test serves all four kinds.
        if (workspace->UsageCountersOf(s->fqcn).CountForKind(s->kind) != 0) break;
        File(findings, settings, kTopLevelSeverity, kTopLevelCode,
             FoundOr(maps().classLikes, s->name, *s),
             FormatMessage(kClassLikeMessage, {ClassLikeWord(s->kind), s->name}));
        break;
      default:
        break;
    }
  }
  return findings;
}

}  // namespace phpq::inspect
