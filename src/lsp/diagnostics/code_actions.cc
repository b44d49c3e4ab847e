/*
 * Turns one code-action request into one ordered list of actions. The requested kinds and the
 * diagnostics are first reduced to flags, which decide how much work follows: none, a parse, or
 * also the import and name-spelling analyses. Both analyses share one record that is copied from
 * the cache, completed where a half is missing and stored again whole. The fix families then
 * append to the same list in a fixed order.
 */
#include "lsp/diagnostics/code_actions.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "inspect/hierarchy_texts.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/accessor_actions.h"
#include "lsp/diagnostics/code_action_cache.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/diagnostics/phpdoc_fixes.h"
#include "lsp/diagnostics/unused_member_fix.h"
#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/navigation/organize_imports_request.h"
#include "lsp/text_positions.h"
#include "symbols/organize_imports.h"
#include "symbols/shorten_names.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace texts = inspect::texts;

// The name finder's view of a project: every index of it, top-level
// declarations of one namespace.
class ProjectNamespaceLookup final : public symbols::NamespaceSymbolLookup {
 public:
  explicit ProjectNamespaceLookup(const workspace::Workspace& project) : project_(project) {}
  std::vector<symbols::SymbolPtr> LookupInNamespace(std::string_view namespace_name,
                                                    std::string_view short_name) const override {
    // Namespace "App" and name "User" give the key "App\User"; the global namespace is empty and
    // gives plain "User", with no leading backslash.
    std::string full(namespace_name);
    if (!full.empty()) full += '\\';
    full += short_name;
    std::vector<symbols::SymbolPtr> out;
    // Symbols with an owner are members of some class, and a use statement cannot import those.
    for (const symbols::SymbolPtr& s : project_.LookupSymbolCandidates(full))
      if (s != nullptr && s->owner_fqcn.empty()) out.push_back(s);
    return out;
  }

 private:
  const workspace::Workspace& project_;
};

NameFindings FindNames(std::string_view text, const ast::Node* root,
                       const workspace::Workspace& project) {
  const ProjectNamespaceLookup lookup(project);
  symbols::GlobalImportFlags flags;
  flags.class_names = true;
  flags.function_names = false;
  flags.const_names = false;
  symbols::NameFixResult found = symbols::FindShortenableNames(text, root, &lookup, flags);
  NameFindings out;
  out.findings.reserve(found.fixes.size());
  for (symbols::NameFix& f : found.fixes) {
    NameFinding n;
    n.kind_word = std::move(f.kind_word);
    n.fqcn = std::move(f.fqcn);
    n.replacement = std::move(f.replacement);
    // A finding without a position keeps has_span false, so its zero offsets must not be read as a
    // span at the start of the file.
    if (f.pos != nullptr) {
      n.has_span = true;
      n.start_pos = f.pos->StartPos;
      n.end_pos = f.pos->EndPos;
    }
    n.edits = std::move(f.edits);
    n.adds_import = f.adds_import;
    out.findings.push_back(std::move(n));
  }
  out.all_edits = std::move(found.fix_all_edits);
  return out;
}

bool IsComposerFile(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return base == "composer.json";
}

}  // namespace

ActionGroups GroupsFromOnly(const std::vector<std::string>& only) {
  if (only.empty()) return {true, true, true};
  ActionGroups g;
  for (const std::string& k : only) {
    // Source matches only these two kinds, while refactor also takes its sub-kinds:
    // "refactor.extract" sets refactor, but "source.fixAll" sets nothing and, if alone, leaves
    // Any() false.
    if (k == kSourceKind || k == kOrganizeImportsKind) g.source = true;
    if (k == kQuickFixKind) g.quick_fix = true;
    if (k == kRefactorKind || k.starts_with(kRefactorKindPrefix)) g.refactor = true;
  }
  return g;
}

bool IsOwnSource(const Diagnostic& d) { return d.source == kDiagnosticSource; }

// The report is recognised by its text, so three tests must hold: own source, the prefix, and
// either the abstract-method or the interface-method phrase.
bool IsMissingMethodsDiagnostic(const Diagnostic& d) {
  return IsOwnSource(d) && d.message.starts_with(texts::kAbstractMethodPrefix) &&
         (d.message.find(texts::kAbstractMethodPhrase) != std::string::npos ||
          d.message.find(texts::kInterfaceMethodPhrase) != std::string::npos);
}

std::vector<Diagnostic> MissingMethodsDiagnostics(const std::vector<Diagnostic>& diagnostics) {
  std::vector<Diagnostic> out;
  for (const Diagnostic& d : diagnostics)
    if (IsMissingMethodsDiagnostic(d)) out.push_back(d);
  return out;
}

// Flags are set in one pass and never cleared, so the order of the diagnostics does not matter,
// and one diagnostic may set several flags.
DiagnosticTraits SummarizeDiagnostics(const std::vector<Diagnostic>& diagnostics) {
  DiagnosticTraits t;
  for (const Diagnostic& d : diagnostics) {
    const bool own = IsOwnSource(d);
    if (!t.unused_import && IsUnusedImportDiagnostic(d)) t.unused_import = true;
    if (!t.unused_private_member && ParseUnusedMemberMessage(d.message))
      t.unused_private_member = true;
    if (own) t.own_diagnostic = true;
    // A bare "CF" has size 2 and is no hint, while "CF1" is one. AppendCodeFixActions makes the
    // same test, so the two must change together.
    if (!t.code_fix_hint && d.code.text.size() > 2 && d.code.text.starts_with("CF"))
      t.code_fix_hint = true;
    if (!t.name_spelling && IsNameSpellingDiagnostic(d)) t.name_spelling = true;
    if (!t.missing_methods && IsMissingMethodsDiagnostic(d)) t.missing_methods = true;
    if (own &&
        (d.code.text == texts::kUndefinedVariable || d.code.text == texts::kUndefinedVariableMay))
      t.undefined_variable = true;
    if (!t.undefined_class && UndefinedClassName(d.message)) t.undefined_class = true;
    if (t.All()) break;
  }
  return t;
}

// Works from cheap to costly (flags, text, parse, analyses) and returns an empty list as soon as
// nothing can come of the request. A null cache means version 0 and neither lookup nor store.
// Cancellation is checked on entry and again just before parsing.
std::vector<CodeAction> CodeActionsFor(const lookups::LookupEnv& env, DocumentStore* cache,
                                       const CodeActionParams& params, CodeActionStats* stats) {
  if (env.stop.stop_requested()) return {};
  const ActionGroups groups = GroupsFromOnly(params.context.only);
  if (!groups.Any()) return {};
  const std::vector<Diagnostic>& diagnostics = params.context.diagnostics;
  const DiagnosticTraits traits = SummarizeDiagnostics(diagnostics);
  bool bare = groups.quick_fix && diagnostics.empty();
  // Ends, for instance, a quickfix-only request whose diagnostics set no flag, before the document
  // is read.
  if (!groups.source && !groups.refactor && !bare && !traits.Any()) return {};

  const std::string& uri = params.text_document.uri;
  const std::string path = UriToPath(uri);
  // composer.json has code actions of its own, never PHP ones.
  if (path.empty() || IsComposerFile(path) || env.projects == nullptr) return {};
  const lookups::ProjectPtr project = env.projects->ProjectFor(path);
  if (!project) return {};
  // The version before the text: an analysis stored under it belongs to
  // the text it was computed from.
  const std::string key = env.documents != nullptr ? env.documents->DocumentKey(path) : "";
  const std::string& cache_key = key.empty() ? path : key;
  const uint64_t version = cache != nullptr ? cache->VersionOf(path) : 0;
  const Text text_ptr = lookups::ReadDocumentText(env, path);
  if (!text_ptr) return {};
  const std::string_view text = *text_ptr;

  bool identifier = false;
  if (bare) {
    // With no diagnostics the cursor has to justify the work. A cursor that fails the test ends
    // the request unless source actions are wanted too; one on an identifier makes the import
    // analysis run.
    const CursorName c = ClassifyCursorName(text, params.range);
    if (!c.proceed && !groups.source) return {};
    identifier = c.identifier;
  }
  if (env.stop.stop_requested()) return {};
  const parsecache::ParsedFilePtr parsed = lookups::ParseDocument(project.get(), path, text);
  if (parsed == nullptr) return {};
  // Borrowed from parsed, which must stay in scope until the actions are built.
  const ast::Node* root = parsed->root;
  const bool clean = parsed->errors.empty();

  const bool organize = groups.source && clean;
  const bool need_imports =
      organize || traits.unused_import || traits.undefined_class || identifier;
  const bool need_findings = groups.quick_fix && (bare || traits.name_spelling) && root != nullptr;

  const uint64_t text_hash = std::hash<std::string_view>{}(text);
  CodeActionAnalysis record;
  if (cache != nullptr) {
    // The stored record is copied, then completed: if an earlier request ran only the import
    // analysis and this one needs the findings, the imports are reused and just the names are
    // computed. When the version or the text hash differs, the record stays empty and the needed
    // halves are computed afresh.
    const auto stored = GetCodeActionAnalysis(*cache, cache_key, version);
    if (stored.hit && stored.value != nullptr && stored.value->text_hash == text_hash)
      record = *stored.value;
  }
  record.text_hash = text_hash;
  bool computed = false;
  if (need_imports && !record.imports_ready) {
    // Without a tree the half is still marked ready, with empty results, so a later request for
    // the same text does not try again.
    if (root != nullptr) {
      const auto builtins = lookups::BuiltinIndex(env, project.get());
      const navigation::IndexImportCandidates candidates(project->Symbols(), builtins.get());
      symbols::OrganizeResult organized = symbols::OrganizeImports(text, root, &candidates);
      record.import_edits = std::move(organized.edits);
      record.unresolved.clear();
      for (symbols::ImportChoice& c : organized.choices)
        record.unresolved.push_back({std::move(c.name), std::move(c.candidates)});
    }
    record.imports_ready = true;
    computed = true;
    if (stats != nullptr) ++stats->import_analyses;
  }
  if (need_findings && !record.findings_ready) {
    record.findings = FindNames(text, root, *project);
    record.findings_ready = true;
    computed = true;
    if (stats != nullptr) ++stats->name_analyses;
  }
  // Stores a copy, because the references bound below go on reading the local record.
  if (computed && cache != nullptr)
    PutCodeActionAnalysis(*cache, cache_key, version,
                          std::make_shared<const CodeActionAnalysis>(record));

  static const std::vector<symbols::LineEdit> kNoEdits;
  static const std::vector<UnresolvedName> kNoNames;
  // The organiser sees only what parses: in a broken file it would drop
  // imports the lost code uses, so no import edits are offered there.
  const std::vector<symbols::LineEdit>& line_edits =
      need_imports && clean ? record.import_edits : kNoEdits;
  // Unlike the edits, these names stay available in a file with parse errors. The test is
  // need_imports and not the record's content, since a cached record may hold names this request
  // did not ask for.
  const std::vector<UnresolvedName>& unresolved = need_imports ? record.unresolved : kNoNames;
  if (line_edits.empty() && unresolved.empty() && !traits.Any() && !bare && !groups.refactor)
    return {};

  const std::vector<TextEdit> import_edits = ToTextEdits(line_edits);
  std::vector<CodeAction> actions;
  actions.reserve(unresolved.size() + 4);
  const int64_t offset = OffsetAt(text, params.range.start.line, params.range.start.character);
  // The class under the cursor, for accessors and missing methods alike.
  CursorClass cursor_class;
  // The condition must cover those of steps 9 and 10. The pointer passed on is never null, so a
  // family run outside this condition would be handed an empty class instead of looking for one
  // itself.
  if (root != nullptr && (groups.refactor || (groups.quick_fix && traits.missing_methods)))
    cursor_class = FindCursorClass(root, offset, *project, path);
  // Filled by position, so the order must follow the fields of ActionInput. It refers to locals of
  // this call and must not be kept by a family.
  ActionInput in{uri, path, text, root, project, params, env, offset, &cursor_class, cache};

  // 1. Unused imports.
  if (groups.quick_fix && traits.unused_import && !import_edits.empty())
    actions.push_back(RemoveUnusedImportAction(uri, import_edits, diagnostics));
  // 2. Unused private members, in request order.
  if (groups.quick_fix && traits.unused_private_member) {
    for (const Diagnostic& d : UnusedMemberDiagnostics(diagnostics))
      if (auto action = RemoveUnusedMemberAction(uri, text, root, d))
        actions.push_back(std::move(*action));
  }
  // 3. Organize Imports.
  if (organize && !import_edits.empty())
    actions.push_back(OrganizeImportsAction(uri, import_edits));
  // 4. A picker per unresolved name.
  if (organize || groups.quick_fix) {
    AppendPickImportActions(uri, text, root, offset, unresolved, &actions);
  }
  // 5. Imports for undefined classes.
  if (groups.quick_fix && traits.undefined_class)
    AppendUndefinedClassImports(uri, text, root, *project, diagnostics, unresolved, &actions);
  // 6. Name spellings, then the PHPDoc quick fixes.
  if (groups.quick_fix) {
    // Asks need_findings rather than the record, which may carry findings cached by an earlier
    // request.
    if (need_findings) AppendNameSpellingActions(uri, text, params, record.findings, &actions);
    AppendPhpDocQuickFixSlot(in, &actions);
  }
  // 7. Code-fix rewrites.
  if (groups.quick_fix) AppendCodeFixActions(in, &actions);
  // 8. Declarations of undefined variables.
  if (groups.quick_fix && traits.undefined_variable) AppendUndefinedVariableActions(in, &actions);
  // 9. Accessors.
  if (groups.refactor) AppendAccessorActions(in, &actions);
  // 10. Missing methods.
  if (groups.refactor || (groups.quick_fix && traits.missing_methods))
    AppendMissingMethodsAction(in, MissingMethodsDiagnostics(diagnostics), &actions);
  return actions;
}

// Converts the diagnostics to the form the PHPDoc builder takes, then wraps each fix it returns as
// a quick fix with one edit. The entries of plain keep the order of given, and the way back relies
// on that.
void AppendPhpDocQuickFixSlot(const ActionInput& in, std::vector<CodeAction>* out) {
  const std::vector<Diagnostic>& given = in.params.context.diagnostics;
  std::vector<DocumentDiagnostic> plain;
  plain.reserve(given.size());
  for (const Diagnostic& d : given) {
    DocumentDiagnostic p;
    p.start = {d.range.start.line, d.range.start.character};
    p.end = {d.range.end.line, d.range.end.character};
    p.severity = d.severity;
    p.code = d.code.text;
    p.source = d.source;
    p.message = d.message;
    p.tags = d.tags;
    plain.push_back(std::move(p));
  }
  std::vector<DocQuickFix> fixes;
  BuildPHPDocQuickFixes(in.text, in.root,
                        {in.params.range.start.line, in.params.range.start.character},
                        {in.params.range.end.line, in.params.range.end.character}, plain, &fixes);
  for (DocQuickFix& f : fixes) {
    CodeAction action;
    action.title = std::move(f.title);
    action.kind = std::string(kQuickFixKind);
    // The request's own records, as the client sent them.
    for (const DocumentDiagnostic& d : f.diagnostics) {
      // Equality finds the index and the index picks the original: a match at plain[2] attaches
      // given[2]. Of equal entries the first is taken; if none matches, the action goes out
      // without that diagnostic.
      const auto it = std::find(plain.begin(), plain.end(), d);
      if (it != plain.end()) action.diagnostics.push_back(given[it - plain.begin()]);
    }
    TextEdit edit;
    edit.range.start = {f.edit.start.line, f.edit.start.character};
    edit.range.end = {f.edit.end.line, f.edit.end.character};
    edit.new_text = std::move(f.edit.new_text);
    action.edit = SingleDocumentEdit(in.uri, {std::move(edit)});
    out->push_back(std::move(action));
  }
}

// If encoding fails, the caller still gets a valid empty array.
std::string CodeActionsJson(const std::vector<CodeAction>& actions) {
  auto json = MarshalPayload(actions);
  return json ? *json : std::string("[]");
}

}  // namespace phpq::lsp::diagnostics
