/*
 * Finds where the name under the cursor is declared by trying a fixed chain of lookups, and the
 * first one that finds something decides the answer and its step number. FindDefinition picks the
 * project, waits a limited time for its index, reads the text and runs one Chain over it.
 * Chain::Run holds the order, which matters: narrow readings such as include paths and member
 * accesses come before plain names, and several steps end the chain empty so that a later, looser
 * step cannot give a wrong match. Locations travel as JSON text, with "null" for no result.
 */
#include "lsp/navigation/definition.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "includes/include_resolver.h"
#include "lsp/document_paths.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/attributes.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/name_context.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/marshal.h"
#include "lsp/projects/project_rules.h"
#include "lsp/text_positions.h"
#include "symbols/names.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::navigation {
namespace {

using lookups::Document;
using lookups::LookupEnv;
using lookups::ProjectPtr;
using lookups::SymbolList;
using lookups::SymbolListLease;
using lookups::SymbolPtr;
using symbols::SymbolKind;

// A location that cannot be marshalled becomes "null", the same text that stands for no result.
std::string LocationJson(const Location& loc) {
  auto json = MarshalJSON(loc);
  return json ? *json : std::string("null");
}

// The shape depends on the count: "null" for none, a bare object for one, an array for two or
// more.
std::string LocationsJson(const std::vector<Location>& list) {
  if (list.empty()) return "null";
  if (list.size() == 1) return LocationJson(list.front());
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += LocationJson(list[i]);
  }
  out.push_back(']');
  return out;
}

bool BytesBefore(std::string_view text, int64_t start, std::string_view what) {
  const auto n = static_cast<int64_t>(what.size());
  return start >= n && text.substr(static_cast<size_t>(start - n), what.size()) == what;
}

// The project's lookups take 32-bit offsets. Clamping keeps a larger offset from wrapping to a
// negative one.
int32_t Offset32(int64_t offset) {
  return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
}

// One run of the chain over one document.
class Chain {
 public:
  // Keeps references into the Document, so that must outlive the chain.
  Chain(const Document& doc, int64_t offset, int64_t line)
      : doc_(doc),
        env_(doc.env()),
        project_(doc.project()),
        path_(doc.path()),
        text_(doc.text()),
        offset_(offset),
        line_(line) {
    // The reader captures this chain's address. A copied or moved Chain would still read through
    // the old object, so a chain is used where it was built.
    reader_ = [this](std::string_view p) { return lookups::ReadDocumentText(env_, p); };
  }

  DefinitionAnswer Run();

 private:
  bool Stopped() const { return env_.stop.stop_requested(); }
  // A "null" result resets the step to 0, so a step number in an answer means that the step
  // produced a location.
  DefinitionAnswer Answer(int step, std::string json) {
    DefinitionAnswer a;
    a.step = json == "null" ? 0 : step;
    a.json = std::move(json);
    return a;
  }
  DefinitionAnswer One(int step, const SymbolPtr& s) {
    return Answer(step, LocationJson(lookups::SymbolLocationWith(*s, reader_)));
  }
  DefinitionAnswer Many(int step, const SymbolList& list) {
    return Answer(step, LocationsJson(lookups::SymbolLocations(list, reader_)));
  }
  static DefinitionAnswer Null() { return {}; }

  std::optional<Location> IncludeTarget();
  std::optional<Location> GotoLabel();
  bool InStringLiteral();
  SymbolPtr SelfStaticParent(int64_t start, std::string_view word);
  SymbolPtr ConstructorOfNew();
  SymbolPtr NamedDeclaration(const ProjectPtr& project, int64_t start, std::string_view word);
  std::optional<DefinitionAnswer> Variables(std::string_view var);
  std::optional<DefinitionAnswer> LineDeclarations(int64_t start, std::string_view word);
  std::optional<Location> VariableDefinitionLocation(std::string_view name);
  std::optional<int64_t> ParameterOffsetAfter(std::string_view name);
  // The search scope without the document's own project, which the steps ask first. It is empty
  // when the environment has no projects.
  std::vector<ProjectPtr> OtherProjects() const {
    std::vector<ProjectPtr> out;
    if (env_.projects == nullptr) return out;
    for (ProjectPtr& p : env_.projects->SearchScope(path_, project_))
      if (p != project_) out.push_back(std::move(p));
    return out;
  }

  const Document& doc_;
  const LookupEnv& env_;
  const ProjectPtr& project_;
  const std::string& path_;
  const std::string_view text_;
  const int64_t offset_;
  const int64_t line_;
  lookups::TextReader reader_;
};

// Works in two passes: a cheap walk to see whether the cursor is under an include at all, then the
// evaluation of its path with the constants known for this file.
std::optional<Location> Chain::IncludeTarget() {
  const ast::Node* root = doc_.root();
  if (root == nullptr) return std::nullopt;
  // The include's constants are gathered only under an include.
  bool under_include = false;
  lookups::WalkNodesAround(root, offset_, offset_, [&](const ast::Node* n) {
    under_include =
        ast::As<ast::ExprInclude>(n) != nullptr || ast::As<ast::ExprIncludeOnce>(n) != nullptr ||
        ast::As<ast::ExprRequire>(n) != nullptr || ast::As<ast::ExprRequireOnce>(n) != nullptr;
    // The flag is assigned anew at each visited node. Returning false keeps the walk out of the
    // include's children, where the path expression would set it back to false.
    return !under_include;
  });
  if (!under_include) return std::nullopt;
  const includes::ConstantMap constants =
      project_->PathConstantsFor(path_).value_or(includes::ConstantMap{});
  lookups::Project* project = project_.get();
  const includes::ExportsOf exports = [project](const std::string& target) {
    std::set<std::string> visited;
    return project->ExportedConstantsOf(target, visited);
  };
  auto target =
      includes::IncludeTargetAt(path_, root, static_cast<int>(offset_), constants, exports);
  if (!target || target->Path.empty()) return std::nullopt;
  // The error code overload reports a failed file check as false instead of throwing, so a missing
  // path or a directory yields no location.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(target->Path, ec)) return std::nullopt;
  Location loc;
  loc.uri = PathToUri(target->Path);
  return loc;
}

// Reads the label's name from the `goto` around the cursor, then walks the whole tree for a label
// statement of exactly that name. Labels without a position are passed over, because the result is
// built from the position.
std::optional<Location> Chain::GotoLabel() {
  const ast::Node* root = doc_.root();
  std::string_view label;
  lookups::WalkNodesAround(root, offset_, offset_, [&](const ast::Node* n) {
    if (const auto* g = ast::As<ast::StmtGoto>(n)) {
      if (const auto* id = ast::As<ast::Identifier>(g->Label)) {
        label = id->Value;
        return false;
      }
    }
    return true;
  });
  if (label.empty()) return std::nullopt;
  const ast::Node* found = nullptr;
  lookups::WalkNodes(root, nullptr, [&](const ast::Node* n) {
    if (const auto* l = ast::As<ast::StmtLabel>(n)) {
      const auto* id = ast::As<ast::Identifier>(l->Name);
      if (id != nullptr && id->Value == label && l->GetPosition() != nullptr) {
        found = l;
        return false;
      }
    }
    return true;
  });
  if (found == nullptr) return std::nullopt;
  return lookups::PositionRange(path_, text_, found->Position);
}

// Must be asked after IncludeTarget: the path of an include is a string literal too, and this test
// would end the chain before it was resolved.
bool Chain::InStringLiteral() {
  bool inside = false;
  lookups::WalkNodesAround(doc_.root(), offset_, offset_, [&](const ast::Node* n) {
    if (ast::As<ast::ScalarString>(n) != nullptr) {
      inside = true;
      return false;
    }
    return true;
  });
  return inside;
}

// Climbs from the innermost scope outwards to the first one the word can refer to. In a method of
// `class B extends A`, `self` looks up B, while `parent` looks up B first and then the first name
// B extends.
SymbolPtr Chain::SelfStaticParent(int64_t start, std::string_view word) {
  const bool self = base::EqualsAsciiFold(word, "self") || base::EqualsAsciiFold(word, "static");
  const bool parent = base::EqualsAsciiFold(word, "parent");
  if (!self && !parent) return nullptr;
  const auto scope = project_->ScopeAt(path_, start);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    const bool fits =
        parent
            ? (s->kind == symbols::ScopeKind::kClass || s->kind == symbols::ScopeKind::kTrait)
            : (s->kind == symbols::ScopeKind::kClass || s->kind == symbols::ScopeKind::kInterface ||
               s->kind == symbols::ScopeKind::kTrait || s->kind == symbols::ScopeKind::kEnum);
    if (!fits) continue;
    std::string_view name = s->fqcn;
    if (name.starts_with('\\')) name.remove_prefix(1);
    // `parent` gives up at a nameless class scope, since the parent of an outer class would be the
    // wrong answer. `self` and `static` go on to the next named scope.
    if (name.empty()) {
      if (parent) return nullptr;
      continue;
    }
    SymbolPtr cls = project_->LookupSymbol(name);
    if (!parent) return cls;
    if (cls == nullptr || cls->extends().empty()) return nullptr;
    return project_->LookupSymbol(cls->extends().front());
  }
  return nullptr;
}

// Takes the smallest `new` expression around the cursor, resolves its class in the scope where the
// class name stands, and looks up that class's constructor. Without a constructor it returns null
// and the chain goes on.
SymbolPtr Chain::ConstructorOfNew() {
  const ast::ExprNew* best = nullptr;
  lookups::WalkNodesAround(doc_.root(), offset_, offset_, [&](const ast::Node* n) {
    const auto* e = ast::As<ast::ExprNew>(n);
    if (e == nullptr || e->Class == nullptr || e->GetPosition() == nullptr) return true;
    if (!(e->Position.StartPos <= offset_ && offset_ < e->Position.EndPos)) return true;
    // Skips a `new` when the cursor is past its class name, among the arguments. In `new Foo(new
    // Bar())` at offset 13, Foo ends at 7, so the outer expression is passed over and Bar is
    // found. The comparison is strict, so a cursor right behind the name still counts.
    if (e->Class->GetPosition() != nullptr && offset_ > e->Class->Position.EndPos) return true;
    if (best == nullptr ||
        e->Position.EndPos - e->Position.StartPos < best->Position.EndPos - best->Position.StartPos)
      best = e;
    return true;
  });
  if (best == nullptr) return nullptr;
  const std::string written = lookups::WrittenNameOfNode(best->Class);
  if (written.empty()) return nullptr;
  const int64_t at = best->Class->GetPosition() != nullptr ? best->Class->Position.StartPos : 0;
  const auto scope = project_->ScopeAt(path_, at);
  const std::string resolved =
      lookups::ResolveClassNameInScope(project_.get(), doc_.root(), scope.get(), written);
  if (resolved.empty()) return nullptr;
  std::string key = resolved;
  key.append(symbols::kMemberSeparator).append("__construct");
  if (SymbolPtr s = project_->LookupSymbol(key)) return s;
  return lookups::LookupVariableSymbol(env_, project_, key);
}

// Resolves the word with this document's tree but with the symbols of the project passed in, so
// Run can repeat the same question for the other projects in scope.
SymbolPtr Chain::NamedDeclaration(const ProjectPtr& project, int64_t start, std::string_view word) {
  std::string resolved =
      symbols::ResolveClassNameAtOffset(doc_.root(), &project->Symbols(), word, start);
  if (resolved.empty()) return nullptr;
  // A call names a function, any other bare name a class-like or a constant:
  // PHP keeps a class and a function of one name apart (`wp()` is not `WP`).
  const bool call = IsCallAt(text_, start);
  const auto fits = [call](const SymbolPtr& s) {
    return s != nullptr && !lookups::IsImportKind(s->kind) &&
           (s->kind == symbols::SymbolKind::kFunction) == call;
  };
  // The plain lookup gives one symbol for a name, and that may be of the wrong kind, for instance
  // a class where a function is called. The other candidates of the same name are then tried in
  // order.
  if (SymbolPtr s = project->LookupSymbol(resolved); fits(s)) return s;
  for (const SymbolPtr& s : project->LookupSymbolCandidates(resolved))
    if (fits(s)) return s;
  return nullptr;
}

// Whether the line is a doc-comment tag line (`* @param T $name …`) naming
// the variable.
bool IsDocTagVariable(std::string_view text, int64_t line, std::string_view name) {
  auto lt = lookups::LineText(text, line);
  if (!lt) return false;
  std::string_view s = *lt;
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '*' || s.front() == '/'))
    s.remove_prefix(1);
  if (!s.starts_with('@')) return false;
  const std::string wanted = "$" + std::string(name);
  size_t at = 0;
  while ((at = s.find(wanted, at)) != std::string_view::npos) {
    const size_t end = at + wanted.size();
    // Keeps `$id` from matching inside `$idx`. In "@param int $idx $id" the hit at 11 is refused
    // because an x follows at 14; the search resumes there and accepts the hit at 16. Bytes from
    // 0x80 up count as part of a name, as they do in PHP.
    const bool whole_end =
        end == s.size() || !(std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_' ||
                             static_cast<unsigned char>(s[end]) >= 0x80);
    if (whole_end) return true;
    at = end;
  }
  return false;
}

// Finds the nearest parameter of that name after the cursor: with matches at 120 and 300 and the
// cursor at 40, it returns 120. This ties a doc comment to the function that follows it.
std::optional<int64_t> Chain::ParameterOffsetAfter(std::string_view name) {
  std::optional<int64_t> best;
  auto look = [&](const ast::NodeList& params) {
    for (const ast::Node* p : params) {
      const auto* param = ast::As<ast::Parameter>(p);
      if (param == nullptr || param->GetPosition() == nullptr) continue;
      const auto* var = ast::As<ast::ExprVariable>(param->Var);
      const auto* id = var != nullptr ? ast::As<ast::Identifier>(var->Name) : nullptr;
      if (id == nullptr) continue;
      std::string_view pname = id->Value;
      if (pname.starts_with('$')) pname.remove_prefix(1);
      if (!base::EqualsAsciiFold(pname, name) || param->Position.StartPos <= offset_) continue;
      if (!best || param->Position.StartPos < *best) best = param->Position.StartPos;
    }
  };
  // Parameters of the functions declared at the top, in namespaces and in
  // class-like bodies; function bodies are not searched.
  lookups::WalkNodes(doc_.root(), nullptr, [&](const ast::Node* n) {
    if (const auto* f = ast::As<ast::StmtFunction>(n)) {
      look(f->Parameters);
      return false;
    }
    if (const auto* m = ast::As<ast::StmtClassMethod>(n)) {
      look(m->Parameters);
      return false;
    }
    if (const auto* c = ast::As<ast::ExprClosure>(n)) {
      look(c->Parameters);
      return false;
    }
    if (const auto* a = ast::As<ast::ExprArrowFunction>(n)) {
      look(a->Parameters);
      return false;
    }
    return true;
  });
  return best;
}

// Asks the project which assignment or parameter reaches the cursor. From a doc tag the question
// is moved to the parameter, because no definition reaches the comment itself.
std::optional<Location> Chain::VariableDefinitionLocation(std::string_view name) {
  int64_t lookup = offset_;
  if (IsDocTagVariable(text_, line_, name)) {
    auto after = ParameterOffsetAfter(name);
    if (!after) return std::nullopt;
    lookup = *after;
  }
  auto def = project_->ReachingDefinitionStart(path_, name, Offset32(lookup));
  if (!def) return std::nullopt;
  const int64_t at = *def;
  Location loc;
  loc.uri = PathToUri(path_);
  const int64_t line = LineOf(text_, at);
  const int64_t character = Utf16Column(text_, at);
  // The whole variable, `$` included, in UTF-16 units.
  int64_t length = 0;
  // Counts UTF-16 units from UTF-8 bytes: continuation bytes add 0, lead bytes from 0xF0 add 2,
  // others 1. A name such as `naïve` has 6 bytes but counts 5, and its `$` makes 6.
  for (unsigned char c : name) length += (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
  if (at < static_cast<int64_t>(text_.size()) && text_[static_cast<size_t>(at)] == '$') ++length;
  loc.range.start = {line, character};
  loc.range.end = {line, character + length};
  return loc;
}

bool LocationCoversOffset(const Location& loc, const std::string& path, int64_t offset,
                          std::string_view text) {
  if (UriToPath(loc.uri) != path) return false;
  const int64_t start = OffsetAt(text, loc.range.start.line, loc.range.start.character);
  const int64_t end = OffsetAt(text, loc.range.end.line, loc.range.end.character);
  // The end is inclusive, so a cursor directly behind the variable still counts as being on it.
  return start <= offset && offset <= end;
}

// The definition that reaches the cursor wins, unless the cursor is already on it or it is a
// `global` statement, which merely binds a variable declared elsewhere. Then the project's global
// variables are tried, and last the general variable lookup. Each path returns an answer, if an
// empty one, so the chain ends here for variables.
std::optional<DefinitionAnswer> Chain::Variables(std::string_view var) {
  bool global = false;
  if (auto loc = VariableDefinitionLocation(var)) {
    global = project_->DefinitionIsGlobalStatement(path_, var, Offset32(offset_));
    if (!LocationCoversOffset(*loc, path_, offset_, text_) && !global)
      return Answer(18, LocationJson(*loc));
  }
  SymbolList globals = project_->LookupGlobalVariable(var);
  if (!globals.empty()) {
    if (global) return Many(18, globals);
    // Without a `global` statement, globals declared in this same file are dropped and those of
    // other files are offered.
    SymbolList others;
    for (const SymbolPtr& g : globals)
      if (std::string_view(g->file) != path_) others.push_back(g);
    if (!others.empty()) return Many(18, others);
  }
  SymbolPtr s = lookups::LookupVariableSymbol(env_, project_, "$" + std::string(var));
  if (s != nullptr && s->kind == SymbolKind::kVar) return One(18, s);
  return Null();
}

// Filters by the import context of the line: 1 takes class-likes and aliases, 2 functions, 3
// constants, and other values accept each kind.
bool ContextAccepts(int context, SymbolKind kind) {
  switch (context) {
    case 1:
      return symbols::IsClassLike(kind) || kind == SymbolKind::kTypeAlias ||
             kind == SymbolKind::kClassAlias;
    case 2:
      return kind == SymbolKind::kFunction;
    case 3:
      return kind == SymbolKind::kClassConst || kind == SymbolKind::kConst;
    default:
      return true;
  }
}

// Prefers a declaration on the cursor's own line, then the word as the file resolves it, then a
// constant in place of a class, and last a global of the same short name. It returns nothing,
// rather than an empty answer, when all of these fail.
std::optional<DefinitionAnswer> Chain::LineDeclarations(int64_t start, std::string_view word) {
  const int context = lookups::ImportContextAt(text_, start);
  SymbolPtr t;
  const int64_t cursor_line = line_ + 1;
  const bool after_function = KeywordBefore(text_, start) == "function";
  const bool after_dollar = start > 0 && text_[static_cast<size_t>(start - 1)] == '$';
  for (const SymbolPtr& s : lookups::SymbolsOfFile(project_.get(), path_)) {
    if (s == nullptr || !s->pos || s->pos->StartLine != cursor_line) continue;
    std::string_view name = s->name;
    if (s->kind == SymbolKind::kProperty && name.starts_with('$')) name.remove_prefix(1);
    if (!base::EqualsAsciiFold(name, word)) continue;
    // A function or method counts as declared here only if `function` precedes the word. A call to
    // it on the same line as its declaration would otherwise be taken for the declaration.
    if ((s->kind == SymbolKind::kMethod || s->kind == SymbolKind::kFunction) && !after_function)
      continue;
    if (s->kind == SymbolKind::kProperty && !after_dollar) continue;
    t = s;
    break;
  }
  SymbolListLease candidates;
  std::string resolved;
  if (t == nullptr) {
    resolved = symbols::ResolveClassNameAtOffset(doc_.root(), &project_->Symbols(), word, offset_);
    if (!resolved.empty()) {
      lookups::LookupBestSymbols(env_, project_, path_, resolved, *candidates);
      for (const SymbolPtr& c : *candidates) {
        if (ContextAccepts(context, c->kind)) {
          t = c;
          break;
        }
      }
    }
  }
  // In a constant position a bare word that resolved to a class may really name a constant, so
  // constants are looked up and the class is replaced if there are any.
  if (t != nullptr && t->kind == SymbolKind::kClass && word.find('\\') == std::string_view::npos &&
      !base::EqualsAsciiFold(word, resolved) && lookups::IsConstantContext(doc_, offset_)) {
    SymbolListLease constants;
    lookups::ConstantTargets(doc_, offset_, *constants);
    if (!constants->empty()) {
      t = constants->front();
      // Needed because two or more remaining candidates would be answered below in place of t, and
      // the constant would be lost.
      candidates->clear();
    }
  }
  std::string_view bare = resolved;
  if (bare.starts_with('\\')) bare.remove_prefix(1);
  // The global search by short name is used only if resolving left the word unchanged. A `User`
  // that resolved to `App\User` belongs to a namespace and is not searched this way.
  if (t == nullptr && !word.empty() && !bare.empty() && base::EqualsAsciiFold(bare, word)) {
    SymbolListLease globals;
    lookups::LookupGlobalByShortName(env_, project_, path_, word, false, *globals);
    for (const SymbolPtr& g : *globals) {
      if (ContextAccepts(context, g->kind)) {
        t = g;
        break;
      }
    }
  }
  // With several candidates the whole list is answered, whatever t is. A single target is followed
  // through an import to what it imports.
  if (candidates->size() >= 2) return Many(25, *candidates);
  if (t != nullptr) return One(25, lookups::FollowImport(env_, project_, path_, t));
  return std::nullopt;
}

DefinitionAnswer Chain::Run() {
  if (lookups::IsInlineHTMLAt(text_, offset_)) return Null();
  // The stop request is checked again between groups of lookups, so a cancelled run ends at the
  // next check. The last field tells that ending apart from a search that found nothing.
  if (Stopped()) return {0, "null", true};
  // 7: the class an attribute names.
  if (auto loc = lookups::DeclarationAtOffset(doc_, offset_)) return Answer(7, LocationJson(*loc));
  // 8, 9: include targets and goto labels.
  if (auto loc = IncludeTarget()) return Answer(8, LocationJson(*loc));
  if (auto loc = GotoLabel()) return Answer(9, LocationJson(*loc));
  // 10: nothing inside a string.
  if (InStringLiteral()) return Null();
  if (Stopped()) return {0, "null", true};
  // 11: a qualified class-like name.
  const IdentifierSpan span = IdentifierSpanAt(text_, offset_);
  if (const std::string name = lookups::QualifiedNameAt(text_, offset_); !name.empty()) {
    // A qualified name followed by `(` calls a function, so it is left to the later steps. After
    // `new` the same form names a class and is looked up here.
    const bool call_like = span.found && span.end < static_cast<int64_t>(text_.size()) &&
                           text_[static_cast<size_t>(span.end)] == '(';
    if (!call_like || KeywordBefore(text_, span.start) == "new") {
      SymbolListLease best;
      lookups::LookupBestSymbols(env_, project_, path_, name, *best);
      if (!best->empty()) return Many(11, *best);
    }
  }
  // 12: the identifier at the cursor.
  if (!span.found || span.end <= span.start) return Null();
  const std::string word(
      text_.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.end - span.start)));
  const int64_t start = span.start;
  const bool after_dollar = start > 0 && text_[static_cast<size_t>(start - 1)] == '$';
  // In `A::$b` the word starts at 4 but the operator ends before the `$` at 3. The static lookups
  // get the offset of the `$`, so that the operator stands directly before it.
  const int32_t dollar_start = Offset32(after_dollar ? start - 1 : start);
  const std::string source(text_);
  // 13: a static member.
  if (SymbolPtr s = project_->StaticMemberAt(path_, source, dollar_start, word)) return One(13, s);
  {
    SymbolList list = project_->TraitUserMembersAtStaticOperator(path_, source, dollar_start, word);
    // A list of one is not answered here; the search goes on with the receiver's class in the
    // other projects.
    if (list.size() >= 2) return Many(13, list);
    if (const std::string owner = project_->StaticReceiverClassAt(path_, source, dollar_start);
        !owner.empty()) {
      for (const ProjectPtr& p : OtherProjects())
        if (SymbolPtr s = p->FindStaticMemberByClass(owner, word, source, dollar_start))
          return One(13, s);
    }
  }
  if (Stopped()) return {0, "null", true};
  // 14: an instance member, typed by the file's graph.
  const bool after_arrow = BytesBefore(text_, start, kObjectOperator);
  {
    std::shared_ptr<const infer::TypeGraph> graph;
    if (doc_.parsed() != nullptr) {
      auto cached = project_->FileCache().GetParse(path_, project_->LexerPHPVersion());
      // The type graph is used only if the cached parse is the very one this document holds, since
      // a graph of another parse could disagree with these offsets. Otherwise the lookups below
      // run with a null graph.
      if (cached && *cached == doc_.parsed()) graph = project_->TypeGraphFor(path_);
    }
    const int32_t at = Offset32(start);
    if (after_arrow) {
      if (auto fetch = project_->EnumCasePropertyAt(path_, source, at, word);
          fetch && fetch->enum_case)
        return One(14, fetch->enum_case);
    }
    if (SymbolPtr s = project_->MemberAtInstanceOperator(path_, source, at, word, graph.get()))
      return One(14, s);
    SymbolList list =
        project_->TraitUserMembersAtInstanceOperator(path_, source, at, word, {}, graph.get());
    if (list.size() >= 2) return Many(14, list);
    // The receiver's class is worked out in the document's own project, then its name is used to
    // find the member in the others.
    if (const std::string cls =
            project_->ReceiverClassAtInstanceOperator(path_, source, at, graph.get());
        !cls.empty()) {
      for (const ProjectPtr& p : OtherProjects())
        if (SymbolPtr s = p->FindMemberByReceiverClass(cls, word, source, at)) return One(14, s);
    }
  }
  // 15: no global names after ->.
  if (after_arrow) return Null();
  if (Stopped()) return {0, "null", true};
  // 16, 17: the class of a `new`, the declaration under the cursor.
  if (SymbolPtr s = ConstructorOfNew()) return One(16, s);
  if (SymbolPtr s = lookups::DeclarationAtCursor(project_.get(), path_, text_, offset_))
    return One(17, lookups::FollowImport(env_, project_, path_, s));
  // 18, 19: variables.
  if (after_dollar && start > 0) {
    std::string_view var = word;
    if (!var.empty() && var.find('\\') == std::string_view::npos) {
      if (auto a = Variables(var)) return *a;
    }
    return Null();
  }
  if (Stopped()) return {0, "null", true};
  // 20, 21: self/static/parent, the word as written in the file.
  if (SymbolPtr s = SelfStaticParent(start, word)) return One(20, s);
  if (SymbolPtr s = NamedDeclaration(project_, start, word)) return One(21, s);
  for (const ProjectPtr& p : OtherProjects())
    if (SymbolPtr s = NamedDeclaration(p, start, word)) return One(21, s);
  // 22: nothing else after ::.
  if (BytesBefore(text_, start, kStaticOperator)) return Null();
  // 23, 24: the function a call names.
  {
    SymbolListLease targets;
    lookups::FunctionCallTargets(doc_, offset_, *targets);
    if (!targets->empty()) return Many(23, *targets);
  }
  // The name of a call that matched no function ends here without a result, so that step 25 does
  // not offer a class or constant of the same name.
  if (IsCallAt(text_, offset_)) return Null();
  if (Stopped()) return {0, "null", true};
  // 25: declarations on the cursor's line, the name resolved in the file.
  if (auto a = LineDeclarations(start, word)) return *a;
  return Null();
}

}  // namespace

DefinitionAnswer FindDefinition(const LookupEnv& env, const std::string& path, int64_t line,
                                int64_t character) {
  if (env.projects == nullptr || path.empty()) return {};
  ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return {};
  // The wait is bounded and its outcome is not looked at: after kIndexWait the search runs with
  // whatever the index holds by then.
  if (!project->IsReady())
    env.projects->WaitProjectReady(project, std::chrono::steady_clock::now() + kIndexWait);
  // The request may have been cancelled during the wait, so this is checked before the text is
  // read.
  if (env.stop.stop_requested()) return {0, "null", true};
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return {};
  const int64_t offset = OffsetAt(*text, line, character);
  // The project, text and document are locals that live until Run returns, which the chain's
  // references and views depend on.
  Document doc(env, project, path, *text);
  return Chain(doc, offset, line).Run();
}

}  // namespace phpq::lsp::navigation
