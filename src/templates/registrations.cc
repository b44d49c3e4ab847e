/*
 * Gathers the filters, functions and blocks templates may use from three sources, where the
 * earlier beats the later: workspace rules, registrations found in PHP calls, and the built-in
 * catalogue. CollectProjectRules reads the first two, ProjectRulesOf caches the result by project
 * root, and AllFilters and its siblings merge in the catalogue on each request. The cache is
 * shared by the whole process and does not notice edits, so ForgetProjectRules has to be called
 * for a root before its rules are gathered again. The helpers that parse files, find calls and
 * read literals also serve the collection of template variables.
 */
#include "templates/registrations.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "ast/traversal.h"
#include "lexer/token.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/names.h"
#include "templates/catalogue.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// A slot outlives its rules: forgetting clears the pointer but keeps the raised generation, which
// tells a collection already under way that its result is out of date.
struct RulesSlot {
  uint64_t generation = 0;
  ProjectRulesPtr rules;
};

struct RulesCache {
  // Guards the map and the slots in it. The rules behind a pointer are const, so a caller goes on
  // reading them after the lock is released.
  std::shared_mutex mu;
  std::unordered_map<std::string, RulesSlot, NameHash, std::equal_to<>> slots;
};

RulesCache& TheRulesCache() {
  // A local static is initialized once, even when several threads arrive here first together.
  static RulesCache cache;
  return cache;
}

// Takes auto because filter and function records are separate types that share the fields read
// here.
FunctionRule FromRecord(const auto& record) {
  FunctionRule rule;
  rule.Name = record.name;
  for (const metafiles::TessaryParam& p : record.params) {
    rule.Params.push_back({p.name, p.default_value});
  }
  rule.Variadic = record.variadic;
  rule.Description = record.description;
  rule.Example = record.example;
  return rule;
}

// A registration in PHP gives only the block's name, so syntax and closer are derived from it in
// the same way as for a workspace rule that leaves them empty.
BlockRule RegisteredBlock(std::string_view name) {
  BlockRule rule;
  rule.Keyword = name;
  rule.Syntax = std::string(kBlockSyntaxOpen) + std::string(name) + std::string(kBlockSyntaxClose);
  rule.Closer = std::string(kCloserPrefix) + std::string(name);
  rule.Description = kRegisteredBlockDescription;
  return rule;
}

// The first token of a closure or arrow function, where its doc comment hangs.
const ast::Token* LeadingToken(const ast::NodeList& attribute_groups,
                               std::initializer_list<const ast::Token*> own) {
  // Attributes come before the keywords: in #[A] static function () {} a leading doc comment hangs
  // on the token that opens the attribute group.
  if (!attribute_groups.empty()) {
    if (const auto* g = ast::As<ast::AttributeGroup>(attribute_groups[0])) {
      return g->OpenAttributeToken;
    }
  }
  // The caller lists its tokens in source order with null for absent ones, so static is chosen
  // over function when both are there.
  for (const ast::Token* t : own) {
    if (t != nullptr) return t;
  }
  return nullptr;
}

std::string_view DocCommentBefore(const ast::Token* token) {
  if (token == nullptr) return {};
  // Ordinary comments and whitespace are skipped, and the first doc comment in the list wins. The
  // result is a view of the token's text, to be used while the parsed file is alive.
  for (const ast::Token* ff : token->FreeFloating) {
    if (ff != nullptr && ff->ID == lexer::T_DOC_COMMENT) return ff->Value;
  }
  return {};
}

std::string ParamName(const ast::Node* var) {
  const auto* v = ast::As<ast::ExprVariable>(var);
  if (v == nullptr) return {};
  const auto* id = ast::As<ast::Identifier>(v->Name);
  if (id == nullptr) return {};
  std::string_view name = id->Value;
  // The dollar sign is dropped, so $count is reported as count.
  if (!name.empty() && name.front() == '$') name.remove_prefix(1);
  return std::string(name);
}

template <class Rule, class Key>
void Merge(const std::vector<Rule>& project, const std::vector<Rule>& builtin, Key key,
           std::vector<Rule>& out) {
  // Starts empty and is not filled from out, so entries the caller already had there do not hold
  // back a rule of the same name.
  NameSet seen;
  // The project list goes first, so a project filter Upper is kept and a built-in upper is left
  // out.
  for (const auto* list : {&project, &builtin}) {
    for (const Rule& rule : *list) {
      if (seen.insert(types::LowerText(key(rule))).second) out.push_back(rule);
    }
  }
}

}  // namespace

std::vector<FunctionRule>& AllFilters(const TemplateWorkspace* workspace,
                                      std::vector<FunctionRule>& out) {
  // Holding this pointer keeps the lists alive during the merge, even if the root is forgotten
  // meanwhile.
  const ProjectRulesPtr rules = ProjectRulesOf(workspace);
  Merge(
      rules->Filters, BuiltinFilters(), [](const FunctionRule& r) { return r.Name; }, out);
  return out;
}

std::vector<FunctionRule>& AllFunctions(const TemplateWorkspace* workspace,
                                        std::vector<FunctionRule>& out) {
  const ProjectRulesPtr rules = ProjectRulesOf(workspace);
  Merge(
      rules->Functions, BuiltinFunctions(), [](const FunctionRule& r) { return r.Name; }, out);
  return out;
}

std::vector<BlockRule>& AllBlocks(const TemplateWorkspace* workspace, std::vector<BlockRule>& out) {
  const ProjectRulesPtr rules = ProjectRulesOf(workspace);
  Merge(
      rules->Blocks, BuiltinBlocks(), [](const BlockRule& r) { return r.Keyword; }, out);
  return out;
}

ProjectRulesPtr ProjectRulesOf(const TemplateWorkspace* workspace) {
  if (workspace == nullptr) return std::make_shared<const ProjectRules>();
  const std::string root = workspace->ProjectRoot();
  // Without a root there is no key to cache under.
  if (root.empty()) return std::make_shared<const ProjectRules>(CollectProjectRules(workspace));
  RulesCache& cache = TheRulesCache();
  uint64_t generation = 0;
  {
    std::shared_lock lock(cache.mu);
    const auto it = cache.slots.find(root);
    if (it != cache.slots.end()) {
      if (it->second.rules != nullptr) return it->second.rules;
      // A forgotten slot is found with null rules. Its generation is noted before collecting, so
      // that the new result can be matched against it afterwards.
      generation = it->second.generation;
    }
  }
  // Collected outside the lock; stored only when no forget ran meanwhile,
  // so a stale result never outlives the invalidation that raced it.
  auto rules = std::make_shared<const ProjectRules>(CollectProjectRules(workspace));
  // Threads that miss together each collect for themselves; if no forget came between, the last to
  // get this lock leaves its rules in the slot.
  std::unique_lock lock(cache.mu);
  // A new slot starts at generation 0, the same as the local default, so a first collection is
  // stored. If a forget ran meanwhile, the slot says 1: the caller still gets its result, but the
  // next call collects again.
  RulesSlot& slot = cache.slots[root];
  if (slot.generation == generation) slot.rules = rules;
  return rules;
}

void ForgetProjectRules(std::string_view root) {
  if (root.empty()) return;
  RulesCache& cache = TheRulesCache();
  std::unique_lock lock(cache.mu);
  // Makes the slot if the root has none, since a first collection may be running right now. Only a
  // slot at 1 against that collection's 0 keeps it from storing.
  RulesSlot& slot = cache.slots[std::string(root)];
  ++slot.generation;
  slot.rules = nullptr;
}

ProjectRules CollectProjectRules(const TemplateWorkspace* workspace) {
  ProjectRules out;
  if (workspace == nullptr) return out;
  // One set for each kind, so a filter and a function may share a name.
  NameSet filters, functions, blocks;
  // Workspace rules fill the sets before any PHP call is read, so a rule declared there beats a
  // registration of the same name.
  for (const metafiles::TessaryFilter& r : workspace->TessaryFilterRules()) {
    if (filters.insert(types::LowerText(r.name)).second) out.Filters.push_back(FromRecord(r));
  }
  for (const metafiles::TessaryFunction& r : workspace->TessaryFunctionRules()) {
    if (functions.insert(types::LowerText(r.name)).second) out.Functions.push_back(FromRecord(r));
  }
  for (const metafiles::TessaryDirective& r : workspace->TessaryBlockRules()) {
    if (!blocks.insert(types::LowerText(r.keyword)).second) continue;
    BlockRule rule;
    rule.Keyword = r.keyword;
    rule.Syntax = !r.syntax.empty()
                      ? r.syntax
                      : std::string(kBlockSyntaxOpen) + r.keyword + std::string(kBlockSyntaxClose);
    rule.Closer = !r.closer.empty() ? r.closer : std::string(kCloserPrefix) + r.keyword;
    rule.HasBranch = r.has_branch;
    rule.Branch = r.branch;
    rule.Description = r.description;
    rule.Example = r.example;
    out.Blocks.push_back(std::move(rule));
  }

  // The call nodes used below belong to the trees this cache holds, so it has to outlive the
  // loops.
  ParsedFileCache parsed;
  for (const std::string& cls : EngineClassNames(workspace)) {
    for (const RegistrationMethod& method : RegistrationMethodKinds()) {
      const std::string key =
          cls + std::string(symbols::kMemberSeparator) + std::string(method.method);
      for (const symbols::RefEdge& edge : workspace->FindEdgesForMember(key)) {
        if (edge.kind != symbols::RefKind::kCallsMethod || !edge.pos) continue;
        const ast::Node* root = ParseProjectFile(workspace, edge.file, &parsed);
        if (root == nullptr) continue;
        // Two chained registrations can give two edges at one position, each returning both calls;
        // the sets let each name in once all the same.
        for (const ast::Node* call : FindCallsAt(root, *edge.pos, method.method)) {
          const std::string name = FirstStringArgument(call);
          if (name.empty()) continue;
          const std::string lower = types::LowerText(name);
          if (method.kind == "filter") {
            if (filters.insert(lower).second) {
              out.Filters.push_back(RuleFromRegistration(name, call, true));
            }
          } else if (method.kind == "function") {
            if (functions.insert(lower).second) {
              out.Functions.push_back(RuleFromRegistration(name, call, false));
            }
          } else if (blocks.insert(lower).second) {
            // Any kind other than filter and function ends up here, so a new kind of registration
            // method needs a branch of its own above.
            out.Blocks.push_back(RegisteredBlock(name));
          }
        }
      }
    }
  }
  return out;
}

std::vector<std::string> EngineClassNames(const TemplateWorkspace* workspace) {
  std::vector<std::string> out;
  NameSet seen;
  for (std::string_view name : BuiltinEngineClasses()) {
    std::string lower = types::LowerText(name);
    if (seen.insert(lower).second) out.push_back(std::move(lower));
  }
  if (workspace == nullptr) return out;
  const std::string trait = types::LowerText(kRegistrationTrait);
  for (const symbols::SymbolPtr& symbol : workspace->AllSymbols()) {
    if (symbol == nullptr || symbol->kind != symbols::SymbolKind::kClass) continue;
    for (const std::string& used : symbol->used_traits()) {
      std::string_view u = used;
      // A trait may be recorded with a leading backslash; without it, and in lower case, both
      // spellings compare equal.
      if (!u.empty() && u.front() == '\\') u.remove_prefix(1);
      if (types::LowerText(u) != trait) continue;
      std::string lower = types::LowerText(symbol->fqcn);
      if (seen.insert(lower).second) out.push_back(std::move(lower));
      // One match is enough to list the class.
      break;
    }
  }
  return out;
}

// The node returned belongs to the cache entry, so callers must keep the cache for as long as they
// use the node or its children.
const ast::Node* ParseProjectFile(const TemplateWorkspace* workspace, std::string_view path,
                                  ParsedFileCache* cache) {
  if (workspace == nullptr || path.empty() || cache == nullptr) return nullptr;
  // A null entry marks a file that was read but gave no root, so it is not parsed again. An
  // unreadable file leaves no entry and is tried anew on the next request.
  if (const auto it = cache->find(std::string(path)); it != cache->end()) {
    return it->second == nullptr ? nullptr : it->second->root;
  }
  std::string bytes;
  if (!workspace->ReadProjectFile(path, &bytes)) return nullptr;
  parsecache::ParsedFilePtr parsed = parsecache::ParseText(std::move(bytes));
  const ast::Node* root = parsed == nullptr ? nullptr : ast::As<ast::Root>(parsed->root);
  if (root == nullptr) parsed = nullptr;
  cache->emplace(std::string(path), std::move(parsed));
  return root;
}

std::vector<const ast::Node*> FindCallsAt(const ast::Node* root, const base::Position& pos,
                                          std::string_view method) {
  std::vector<const ast::Node*> out;
  // A default position counts as no position, so it yields no calls.
  if (root == nullptr || pos == base::Position{}) return out;
  const std::string want = types::LowerText(method);
  ast::Walk(root, [&](ast::WalkPath path) {
    const ast::Node* n = path.back().node;
    const auto* call = ast::As<ast::ExprMethodCall>(n);
    if (call == nullptr) return ast::WalkControl::kContinue;
    const ast::Position* p = n->GetPosition();
    if (p == nullptr || p->StartLine != pos.StartLine || p->StartPos != pos.StartPos) {
      return ast::WalkControl::kContinue;
    }
    const auto* id = ast::As<ast::Identifier>(call->Method);
    // A dynamic call such as $e->$m() has no Identifier for a name and matches only when every
    // name is wanted.
    if (want.empty() || (id != nullptr && types::LowerText(id->Value) == want)) out.push_back(n);
    // The receiver of a chained call starts at the same place.
    return ast::WalkControl::kContinue;
  });
  // Pre-order meets the outer call of a chain first; source order is the inner first.
  std::reverse(out.begin(), out.end());
  return out;
}

// A variable, a concatenation and the empty literal '' all give an empty result, which callers
// take as no usable name and skip.
std::string FirstStringArgument(const ast::Node* call) {
  const auto* c = ast::As<ast::ExprMethodCall>(call);
  if (c == nullptr || c->Arguments.empty()) return {};
  const auto* arg = ast::As<ast::Argument>(c->Arguments[0]);
  if (arg == nullptr) return {};
  const auto* lit = ast::As<ast::ScalarString>(arg->Expr);
  if (lit == nullptr) return {};
  std::string_view v = lit->Value;
  // Only the quotes go; escapes stay as written, so 'a\'b' yields a\'b with its backslash.
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

FunctionRule RuleFromRegistration(std::string_view name, const ast::Node* call, bool is_filter) {
  FunctionRule rule;
  rule.Name = name;
  rule.Example = is_filter ? std::string(kRegisteredFilterExampleOpen) + std::string(name) +
                                 std::string(kRegisteredFilterExampleClose)
                           : std::string(kRegisteredFunctionExampleOpen) + std::string(name) +
                                 std::string(kRegisteredFunctionExampleClose);
  const auto* c = ast::As<ast::ExprMethodCall>(call);
  if (c == nullptr || c->Arguments.size() < 2) return rule;
  const auto* arg = ast::As<ast::Argument>(c->Arguments[1]);
  if (arg == nullptr) return rule;
  const ast::NodeList* params = nullptr;
  std::string_view doc;
  // Other callables, such as a function name in a string or [$this, 'm'], match neither branch.
  // Then params stays null, and the rule gets the stock description and no parameters.
  if (const auto* cl = ast::As<ast::ExprClosure>(arg->Expr)) {
    params = &cl->Parameters;
    doc = DocCommentBefore(LeadingToken(cl->AttributeGroups, {cl->StaticToken, cl->FunctionToken}));
  } else if (const auto* fn = ast::As<ast::ExprArrowFunction>(arg->Expr)) {
    params = &fn->Parameters;
    doc = DocCommentBefore(LeadingToken(fn->AttributeGroups, {fn->StaticToken, fn->FnToken}));
  }
  std::string description;
  if (!doc.empty()) {
    // The first tag that has a description supplies it; tags without one are passed over.
    for (const phpdoc::TessaryTag& tag : phpdoc::ParseTessaryTags(doc)) {
      if (!tag.description.empty()) {
        description = tag.description;
        break;
      }
    }
  }
  if (params != nullptr) {
    // For fn($value, $max = 10), a filter lists only max with default 10, while a function lists
    // both parameters.
    bool first = true;
    for (const ast::Node* p : *params) {
      // A filter's first parameter receives the piped value.
      if (first && is_filter) {
        first = false;
        continue;
      }
      first = false;
      const auto* param = ast::As<ast::Parameter>(p);
      if (param == nullptr) continue;
      rule.Params.push_back({ParamName(param->Var), DefaultText(param->DefaultValue)});
    }
  }
  rule.Description = !description.empty() ? description
                                          : std::string(is_filter ? kRegisteredFilterDescription
                                                                  : kRegisteredFunctionDescription);
  return rule;
}

std::string DefaultText(const ast::Node* expr) {
  if (expr == nullptr) return {};
  // The literal's value still has its quotes, so a default of 'x' is shown as 'x'. Numbers
  // likewise appear as written in the source.
  if (const auto* s = ast::As<ast::ScalarString>(expr)) return std::string(s->Value);
  if (const auto* i = ast::As<ast::ScalarLnumber>(expr)) return std::string(i->Value);
  if (const auto* d = ast::As<ast::ScalarDnumber>(expr)) return std::string(d->Value);
  if (const auto* a = ast::As<ast::ExprArray>(expr)) {
    // The elements are not listed: an array shows as one of two fixed texts, depending on whether
    // it has items.
    return std::string(a->Items.empty() ? kEmptyArrayDefault : kFilledArrayDefault);
  }
  // PHP parses true, false and null as constant fetches, so these common defaults are handled
  // here.
  if (const auto* c = ast::As<ast::ExprConstFetch>(expr)) return ast::NameText(c->Const);
  // Other expressions, such as 1 + 2 or Foo::BAR, come out empty, just like a parameter without a
  // default.
  return {};
}

}  // namespace phpq::templates
