#include "lsp/navigation/code_lenses.h"

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "lsp/assist/front_tables.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/symbol_views.h"
#include "lsp/navigation/references.h"
#include "lsp/navigation/test_discovery.h"
#include "lsp/versioned_cache.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/names.h"

namespace phpq::lsp::navigation {
namespace {

using lookups::LookupEnv;
using lookups::Project;
using lookups::ProjectPtr;
using lookups::SymbolList;
using lookups::SymbolPtr;
using symbols::RefEdge;
using symbols::RefKind;
using symbols::SymbolKind;
using symbols::UsageCounts;

using Clock = std::chrono::steady_clock;

// The waits of a lens request for the analysis and the references of its
// project.
constexpr std::chrono::seconds kLensWait{5};
// The waits poll in small steps so that a stop request is noticed quickly. Each of the two waits
// has its own time limit, so one request may spend both in turn.
constexpr std::chrono::milliseconds kPollStep{10};
// Hierarchies deeper than this are cut short rather than walked.
constexpr int kMaxHierarchyDepth = 1024;

constexpr std::string_view kExtendsLabel = "Extends";
constexpr std::string_view kImplementsLabel = "Implements";
constexpr std::string_view kOverridesVerb = "Overrides";
constexpr std::string_view kImplementsVerb = "Implements";

// These are the kinds whose zero usage count is checked once more against the file's own edges.
bool IsMemberKind(SymbolKind kind) {
  return kind == SymbolKind::kMethod || kind == SymbolKind::kProperty ||
         kind == SymbolKind::kClassConst;
}

bool HasLenses(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::kClass:
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kEnum:
    case SymbolKind::kFunction:
    case SymbolKind::kMethod:
    case SymbolKind::kProperty:
    case SymbolKind::kClassConst:
    case SymbolKind::kConst:
      return true;
    default:
      return false;
  }
}

// The usage total a "usages" lens shows for a declaration of `kind`.
int64_t UsageTotal(SymbolKind kind, const UsageCounts& c) {
  switch (kind) {
    // Subclasses are left out because a class has a separate badge for them. With two
    // instantiations, one type reference and three subclasses, the usages lens shows 3 and the
    // subclasses lens also 3.
    case SymbolKind::kClass:
      return c.instantiations + c.type_refs + c.use_statements + c.static_calls;
    // An interface gets no subclasses badge, so interfaces extending it are counted here. Its
    // implementations have their own badge and are left out.
    case SymbolKind::kInterface:
      return c.extends + c.instantiations + c.type_refs + c.use_statements + c.static_calls;
    case SymbolKind::kTrait:
      // Classes that use the trait are counted under the separate uses badge.
      return c.type_refs + c.use_statements;
    case SymbolKind::kFunction:
      return c.function_calls;
    case SymbolKind::kMethod:
      return c.static_calls + c.instance_calls;
    case SymbolKind::kProperty:
      return c.static_property_reads + c.static_property_writes + c.property_reads +
             c.property_writes;
    case SymbolKind::kClassConst:
      return c.const_reads;
    default:
      return c.CountForKind(kind);
  }
}

int64_t BadgeCount(std::string_view badge, SymbolKind kind, const UsageCounts& c) {
  if (badge == kBadgeSubclasses) return c.extends;
  if (badge == kBadgeImplementations) return c.implementations;
  if (badge == kBadgeUses) return c.trait_uses;
  return UsageTotal(kind, c);
}

// An unresolved name gives false, so callers then treat the owner as a class.
bool IsInterface(const SymbolFinder& finder, std::string_view name) {
  if (name.empty() || !finder) return false;
  const SymbolPtr s = finder(name);
  return s != nullptr && s->kind == SymbolKind::kInterface;
}

int64_t ZeroBasedLine(const symbols::Symbol& s) {
  return s.pos ? std::max<int64_t>(0, s.pos->StartLine - 1) : 0;
}

// The range is an empty one at column 0 of the declaration's line. StaleLensUsable depends on that
// shape when it decides whether a lens may outlive an edit. The name and badge are stored twice,
// in the command's arguments and in the serialized data of the lens.
CodeLens MakeLens(const symbols::Symbol& s, std::string_view uri, std::string_view badge,
                  std::string title) {
  CodeLens lens;
  const int64_t line = ZeroBasedLine(s);
  lens.range.start = {line, 0};
  lens.range.end = {line, 0};
  boost::json::object args;
  if (!uri.empty()) args["uri"] = uri;
  args["fqcn"] = s.fqcn.view();
  args["badge"] = badge;
  if (s.pos) args["anchor"] = boost::json::object{{"line", line}, {"character", 0}};
  Command command;
  command.title = std::move(title);
  command.command = std::string(kShowCodeLensReferencesCommand);
  command.arguments.emplace_back(std::move(args));
  lens.command = std::move(command);
  boost::json::object data;
  data["fqcn"] = s.fqcn.view();
  data["badge"] = badge;
  lens.data.bytes = boost::json::serialize(data);
  return lens;
}

}  // namespace

std::vector<CodeLens> TestLenses(projects::Project& project, const std::string& path,
                                 const std::string& uri, const ast::Node* root) {
  std::vector<CodeLens> lenses;
  std::optional<workspace::FileTests> tests = FileTestsOf(project, path, uri, root);
  if (!tests) return lenses;
  for (const workspace::TestItem& test : tests->tests) {
    CodeLens lens;
    // The line is copied unchanged, in contrast to symbol positions, which need converting.
    const int64_t line = test.methodRange.start.line;
    lens.range.start = {line, 0};
    lens.range.end = {line, 0};
    Command command;
    command.title = std::string(kRunTestTitle);
    command.command = std::string(kRunTestCommand);
    command.arguments.emplace_back(boost::json::object{{"uri", uri}, {"id", test.id}});
    lens.command = std::move(command);
    lenses.push_back(std::move(lens));
  }
  return lenses;
}

namespace {

template <class Names>
std::string ListTitle(std::string_view label, const Names& names) {
  // An empty title tells the caller to add no lens. A single name is spelled out, as in "Extends
  // Base", while three names give "Implements (3)".
  if (names.empty()) return {};
  std::string out(label);
  if (names.size() == 1) {
    out.push_back(' ');
    out.append(LensShortName(*names.begin()));
  } else {
    out += " (" + std::to_string(names.size()) + ")";
  }
  return out;
}

// An empty result means no lens: there is no parent method, it comes from a doc comment, or its
// owner is unknown. The owner's kind picks the verb, so a method from an interface is
// "implemented", not "overridden".
std::string OverridesTitle(const SymbolFinder& finder, const SymbolPtr& parent) {
  if (parent == nullptr || parent->is_docblock) return {};
  const std::string_view owner = parent->owner_fqcn;
  if (owner.empty()) return {};
  std::string out(IsInterface(finder, owner) ? kImplementsVerb : kOverridesVerb);
  out.push_back(' ');
  out.append(LensShortName(owner));
  out.append(symbols::kMemberSeparator);
  out.append(parent->name);
  return out;
}

// Depth-first search for the nearest matching method above the owner. The output is set only when
// true is returned. The seen set is shared by all branches, which ends cycles and avoids walking a
// common ancestor twice.
bool OverriddenSearch(const SymbolFinder& finder, std::string_view owner, std::string_view member,
                      std::unordered_set<std::string>& seen, int depth, SymbolPtr& found) {
  if (depth > kMaxHierarchyDepth || !seen.insert(base::AsciiLowerText(owner)).second) return false;
  const SymbolPtr cls = finder(owner);
  if (cls == nullptr) return false;
  auto visit = [&](const auto& names) {
    for (const std::string& name : names) {
      std::string key = name;
      key.append(symbols::kMemberSeparator);
      key.append(member);
      const SymbolPtr candidate = finder(key);
      // A private method cannot be overridden and a doc-comment one has no body, so neither stops
      // the search; it goes on above that type.
      if (candidate != nullptr && candidate->kind == SymbolKind::kMethod &&
          !candidate->is_docblock && candidate->visibility != symbols::Visibility::kPrivate) {
        found = candidate;
        return true;
      }
      if (OverriddenSearch(finder, name, member, seen, depth + 1, found)) return true;
    }
    return false;
  };
  // The short-circuit fixes the priority: a match through a parent class wins over one through an
  // interface, and traits come last.
  return visit(cls->extends()) || visit(cls->implements()) || visit(cls->used_traits());
}

// One build's counts of the uses of the document's declarations.
class UsageCounter {
 public:
  // Several symbols may share one name, for instance a property and its doc-comment twin. They get
  // a single counter, and the real declaration replaces the doc-comment one as the symbol whose
  // references are looked up.
  UsageCounter(const LookupEnv& env, const SymbolList& symbols) : env_(env) {
    for (const SymbolPtr& s : symbols) {
      if (s == nullptr || s->fqcn.empty()) continue;
      auto [it, added] = counts_.try_emplace(s->fqcn);
      if (added) {
        order_.push_back(s->fqcn);
        chosen_[s->fqcn] = s;
      } else if (chosen_[s->fqcn]->is_docblock && !s->is_docblock) {
        chosen_[s->fqcn] = s;
      }
    }
  }

  void Count(const ProjectPtr& document_project) {
    if (order_.empty()) return;
    FileOwnership ownership(env_.projects);
    // Kept outside the lambda so that it spans all projects: a use reported by two of them is
    // counted once.
    std::unordered_map<std::string, std::unordered_set<std::string>> seen;
    auto count_in = [&](const ProjectPtr& project) {
      if (project == nullptr) return;
      const std::string key = CanonicalPath(project->ProjectRoot());
      for (const std::string& name : order_) {
        UsageCounts& counts = counts_[name];
        std::unordered_set<std::string>& keys = seen[name];
        for (const RefEdge& e : ReferencesOfSymbol(project.get(), chosen_[name])) {
          // The initial value in a property's declaration is recorded as a write but is not a use
          // of the property.
          if (!e.pos || e.kind == RefKind::kPropInitWrite ||
              e.kind == RefKind::kStaticPropInitWrite) {
            continue;
          }
          // With nested projects both may report the same file; its uses count just under the
          // project that owns it.
          if (!ownership.Belongs(e.file, key)) continue;
          // The key joins target, file, line, position and kind. Because the kind is included, a
          // read and a write recorded at the same spot count as two uses.
          std::string edge_key = EdgeTargetKey(e);
          edge_key += "|" + e.file + "|" + std::to_string(e.pos->StartLine) + "|" +
                      std::to_string(e.pos->StartPos) + "|" + std::string(symbols::String(e.kind));
          if (!keys.insert(std::move(edge_key)).second) continue;
          counts.Increment(e.kind, 1);
        }
      }
    };
    // Uses may lie in any open project, so all registered ones are searched. Without a project
    // set, the document's own project is the only source.
    if (env_.projects != nullptr) {
      env_.projects->registry().ForEach(count_in);
    } else {
      count_in(document_project);
    }
  }

  UsageCounts Of(std::string_view name) const {
    auto it = counts_.find(std::string(name));
    return it == counts_.end() ? UsageCounts{} : it->second;
  }

 private:
  // Held by reference, so the environment must outlive the counter.
  const LookupEnv& env_;
  std::unordered_map<std::string, UsageCounts> counts_;
  std::unordered_map<std::string, SymbolPtr> chosen_;
  std::vector<std::string> order_;
};

// The members' uses the file itself shows, inferred calls included, by
// lower-cased target.
std::unordered_map<std::string, UsageCounts> InFileMemberCounts(Project* project,
                                                                const std::string& path,
                                                                std::string_view text,
                                                                const SymbolList& symbols) {
  std::unordered_map<std::string, UsageCounts> out;
  std::unordered_set<std::string> keys;
  for (const SymbolPtr& s : symbols) {
    // Names are lower-cased here, and the caller looks results up the same way, so the keys of the
    // result have to be lower-cased as well.
    if (s != nullptr && !s->fqcn.empty() && IsMemberKind(s->kind))
      keys.insert(base::AsciiLowerText(s->fqcn));
  }
  std::vector<RefEdge> edges;
  // When no fresh edges can be had the map stays empty, and the caller's count remains zero.
  if (!FreshEdgesOfOpenFile(project, path, text, keys, edges)) return out;
  for (const RefEdge& e : edges) {
    if (e.target_fqcn.empty()) continue;
    out[EdgeTargetKey(e)].Increment(e.kind, 1);
  }
  return out;
}

// Returns false only for a stop request. Running out of time gives true, and the lenses are then
// built from whatever analysis is available.
bool WaitPendingAnalysis(const LookupEnv& env, const ProjectPtr& project, const std::string& path) {
  const DocumentStore* documents = env.documents;
  // There is nothing to wait for without a document store, when this document is itself pending,
  // or when no document of the project is waiting.
  if (documents == nullptr || documents->IsPending(path) ||
      !documents->ProjectHasWaitingDocument(project->ProjectRoot())) {
    return true;
  }
  const auto deadline = Clock::now() + kLensWait;
  while (Clock::now() < deadline && !documents->IsPending(path)) {
    // The wait also ends early when the document no longer has a key or the project's waiting
    // documents are done.
    if (documents->DocumentKey(path).empty() ||
        !documents->ProjectHasWaitingDocument(project->ProjectRoot())) {
      break;
    }
    if (env.stop.stop_requested()) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return !env.stop.stop_requested();
}

// Returns without saying why it ended, be it completion, timeout or a stop request. The caller has
// to check for the stop itself, and after a timeout the counts may be incomplete.
void WaitReferences(const LookupEnv& env, const ProjectPtr& project) {
  const auto deadline = Clock::now() + kLensWait;
  for (;;) {
    // Asked again each time: a project reset replaces the signal.
    const auto signal = project->ReferencesDone();
    if (signal == nullptr || signal->Fired()) return;
    if (env.stop.stop_requested() || Clock::now() >= deadline) return;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace

// Gives the last segment: "\App\Models\User" becomes "User". A name of nothing but backslashes
// comes back unchanged. The result is a view into the argument, which must stay alive while it is
// used.
std::string_view LensShortName(std::string_view name) {
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.front() == '\\') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.remove_suffix(1);
  if (trimmed.empty()) return name;
  const size_t slash = trimmed.rfind('\\');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

SymbolFinder LensSymbolFinder(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& path) {
  // A callable that finds nothing is returned rather than an empty one, so callers can invoke it
  // without a check.
  if (project == nullptr) return [](std::string_view) { return SymbolPtr(); };
  if (env.projects != nullptr) {
    auto multi =
        lookups::MultiWorkspaceSource::Make(project, env.projects->SearchScope(path, project));
    // The combined source is used only when the search scope spans more than one workspace;
    // otherwise the project's own lookup is enough.
    if (multi && multi->Workspaces().size() > 1) {
      // The lambda shares ownership of the source, which would otherwise be destroyed when this
      // function returns.
      auto shared = std::make_shared<lookups::MultiWorkspaceSource>(std::move(*multi));
      return [shared](std::string_view name) { return shared->LookupSymbol(name); };
    }
  }
  return [project](std::string_view name) { return project->LookupSymbol(name); };
}

SymbolPtr OverriddenMethod(Project* project, const SymbolFinder& finder,
                           std::string_view method_fqcn) {
  if (project == nullptr || method_fqcn.empty()) return nullptr;
  // The project's index is asked first. The walk by name below is the fallback, and through the
  // finder it can also reach types in other workspaces.
  if (SymbolPtr direct = project->Symbols().InheritedMethod(method_fqcn)) return direct;
  const size_t at = method_fqcn.rfind(symbols::kMemberSeparator);
  // Rejects names without a separator, with nothing before it, or with nothing after it; such a
  // name has no owner and member to search for.
  if (at == std::string_view::npos || at == 0 ||
      at + symbols::kMemberSeparator.size() >= method_fqcn.size()) {
    return nullptr;
  }
  const std::string_view owner = method_fqcn.substr(0, at);
  const std::string_view member = method_fqcn.substr(at + symbols::kMemberSeparator.size());
  std::unordered_set<std::string> seen;
  SymbolPtr found;
  OverriddenSearch(finder, owner, member, seen, 0, found);
  return found;
}

// Answers true when ownership cannot be decided, so that uses are counted rather than lost: with
// no project set, an empty argument, or a file that lies in no known project.
bool FileOwnership::Belongs(std::string_view file, std::string_view project_key) {
  if (file.empty() || project_key.empty() || projects_ == nullptr) return true;
  std::string key = CanonicalPath(file);
  if (key.empty()) key = std::string(file);
  // Owners are remembered per file, since a single file can contribute many edges to one count.
  auto it = owners_.find(key);
  if (it == owners_.end()) {
    std::string owner;
    // The first project listed is taken as the owner. A file inside both an outer and a nested
    // project is therefore accepted for one of them only.
    const auto containing = projects_->ProjectsContaining(key);
    if (!containing.empty() && containing.front() != nullptr)
      owner = CanonicalPath(containing.front()->ProjectRoot());
    it = owners_.emplace(key, std::move(owner)).first;
  }
  return it->second.empty() || it->second == project_key;
}

LensBuild BuildDocumentLenses(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& path, const std::string& uri) {
  LensBuild build;
  if (project == nullptr) return build;
  // Must be read before the text. If an edit arrives in between, the version recorded here is the
  // older one and PutCodeLenses discards the list, instead of filing it under the newer text.
  if (env.documents != nullptr) build.version = env.documents->VersionOf(path);
  const SymbolFinder finder = LensSymbolFinder(env, project, path);

  // The indexed symbols are the fallback for a document whose text or tree is not available.
  SymbolList symbols = project->SymbolsForFile(path);
  const Text text = lookups::ReadDocumentText(env, path);
  const std::string_view source = text ? std::string_view(*text) : std::string_view();
  bool syntax_errors = false;
  parsecache::ParsedFilePtr parsed;
  if (text != nullptr) {
    parsed = lookups::ParseDocument(project.get(), path, source);
    if (parsed != nullptr && parsed->root != nullptr) {
      syntax_errors = !parsed->errors.empty();
      SymbolList collected = symbols::CollectSharedFileSymbols(path, parsed->root);
      // Symbols from the current text replace the indexed ones, except when a text with syntax
      // errors yields none at all. An empty result from an error-free text is taken as true.
      if (!collected.empty() || !syntax_errors) symbols = std::move(collected);
    }
  }

  UsageCounter counter(env, symbols);
  counter.Count(project);
  // Filled on first need and at most once per build, because many documents have no member that
  // requires it.
  std::optional<std::unordered_map<std::string, UsageCounts>> in_file;

  std::vector<CodeLens>& out = build.lenses;
  out.reserve(2 * symbols.size());
  for (const SymbolPtr& s : symbols) {
    // Without a position there is no line to attach a lens to.
    if (s == nullptr || !HasLenses(s->kind) || s->is_docblock || !s->pos) continue;
    std::vector<std::string_view> badges;
    switch (s->kind) {
      case SymbolKind::kClass:
        badges = {kBadgeSubclasses, kBadgeUsages};
        break;
      case SymbolKind::kInterface:
        badges = {kBadgeUsages, kBadgeImplementations};
        break;
      case SymbolKind::kTrait:
        badges = {kBadgeUsages, kBadgeUses};
        break;
      default:
        badges = {kBadgeUsages};
    }
    const UsageCounts counts = counter.Of(s->fqcn);
    for (std::string_view badge : badges) {
      int64_t count = BadgeCount(badge, s->kind, counts);
      // The file's own edges include inferred calls that the project's references may lack, so
      // they can replace a zero for a member. A count above zero is kept as it is.
      if (count == 0 && badge == kBadgeUsages && IsMemberKind(s->kind)) {
        if (!in_file) in_file = InFileMemberCounts(project.get(), path, source, symbols);
        auto it = in_file->find(base::AsciiLowerText(s->fqcn));
        if (it != in_file->end()) count = std::max<int64_t>(0, UsageTotal(s->kind, it->second));
      }
      // "0 usages" is worth showing, since it points to unused code; a zero for the other badges
      // is dropped.
      if (count == 0 && badge != kBadgeUsages) continue;
      out.push_back(MakeLens(*s, uri, badge, assist::CountLabel(badge, count)));
    }

    if (s->kind == SymbolKind::kClass || s->kind == SymbolKind::kInterface) {
      if (std::string title = ListTitle(kExtendsLabel, s->extends()); !title.empty())
        out.push_back(MakeLens(*s, uri, kBadgeExtendsClass, std::move(title)));
      // Interfaces name their parents through extends, so this title is made for classes alone.
      if (s->kind == SymbolKind::kClass) {
        if (std::string title = ListTitle(kImplementsLabel, s->implements()); !title.empty())
          out.push_back(MakeLens(*s, uri, kBadgeImplementsIfaces, std::move(title)));
      }
    } else if (s->kind == SymbolKind::kMethod && s->visibility != symbols::Visibility::kPrivate) {
      const SymbolPtr parent = OverriddenMethod(project.get(), finder, s->fqcn);
      if (std::string title = OverridesTitle(finder, parent); !title.empty())
        out.push_back(MakeLens(*s, uri, kBadgeOverrides, std::move(title)));
      // This looks downwards, at methods overriding this one, while the lens before it looked
      // upwards. A method may get both.
      const SymbolList overriders = project->Symbols().OverridingMethods(s->fqcn);
      if (!overriders.empty()) {
        // Methods below an abstract or interface method are labelled implementations; below a
        // concrete one they are overrides.
        const std::string_view badge = s->is_abstract || IsInterface(finder, s->owner_fqcn)
                                           ? kBadgeImplementationCount
                                           : kBadgeOverrideCount;
        out.push_back(MakeLens(*s, uri, badge,
                               assist::CountLabel(badge, static_cast<int64_t>(overriders.size()))));
      }
    }
  }

  // Test discovery works on the syntax tree, so a document that could not be parsed gets no test
  // lenses.
  if (parsed != nullptr && parsed->root != nullptr) {
    for (CodeLens& lens : TestLenses(*project, path, uri, parsed->root)) {
      out.push_back(std::move(lens));
    }
  }

  // The marker lines' "Open in TODOs".
  if (env.projects != nullptr) {
    std::vector<CodeLens> todos =
        parsed ? env.projects->todos().FreshTodoLenses(project, path, uri, parsed)
               : env.projects->todos().CachedTodoLenses(project, path);
    for (CodeLens& lens : todos) out.push_back(std::move(lens));
  }

  // A half-typed edit that hides declarations keeps the fuller list.
  if (syntax_errors && env.documents != nullptr) {
    // The comparison is by size alone, and the earlier list may belong to an older version. Its
    // anchors can then be slightly off until an error-free text is built.
    CacheLookup<std::vector<CodeLens>> earlier = GetAnyCodeLenses(*env.documents, uri);
    if (earlier.hit && earlier.value.size() > out.size()) out = std::move(earlier.value);
  }
  return build;
}

namespace {

VersionedCache<std::vector<CodeLens>>& CodeLensCache() {
  // Allocated once and not deleted, so the cache remains usable by threads still running while the
  // process shuts down.
  static auto* cache =
      new VersionedCache<std::vector<CodeLens>>(CachePolicy{.drop_on_close = true, .prune = true});
  return *cache;
}

bool AtLineStart(const Position& p) { return p.character == 0; }

// Lenses that may stand for a newer version while the user types: whole-line
// anchors with no command of their own, or the references command.
bool StaleLensUsable(const CodeLens& lens) {
  // Other commands carry arguments tied to one version of the text, so lenses with them are not
  // reused.
  if (!AtLineStart(lens.range.start) || !AtLineStart(lens.range.end)) return false;
  return !lens.command || lens.command->command.empty() ||
         lens.command->command == kShowCodeLensReferencesCommand;
}

}  // namespace

CacheLookup<std::vector<CodeLens>> GetCodeLenses(const DocumentStore& documents,
                                                 std::string_view uri) {
  CacheLookup<std::vector<CodeLens>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  // The version is filled in on a miss too, so the caller learns which version it asked about.
  out.version = documents.VersionOf(key);
  const auto entry = CodeLensCache().Find(documents, key);
  if (!entry || !entry->value) return out;
  if (entry->version != out.version) {
    // While an edit is pending, older whole-line lenses still fit a text
    // of the same line count.
    if (!documents.IsPendingKey(key) || entry->line_count == 0) return out;
    // The list is returned whole, so one unsuitable lens, such as one with a different command,
    // rules out all of it.
    if (!std::all_of(entry->value->begin(), entry->value->end(), StaleLensUsable)) return out;
    // An added or removed line would shift the anchors. With a list from version 4 of a 120-line
    // text and a pending version 5, the list is reused only if version 5 also has 120 lines.
    if (documents.LineCount(key) != entry->line_count) return out;
  }
  out.value = *entry->value;
  out.hit = true;
  return out;
}

// Skips the version and line checks of GetCodeLenses, so its result may be out of date. It suits a
// caller that weighs the list against a newer one.
CacheLookup<std::vector<CodeLens>> GetAnyCodeLenses(const DocumentStore& documents,
                                                    std::string_view uri) {
  CacheLookup<std::vector<CodeLens>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  out.version = documents.VersionOf(key);
  const auto entry = CodeLensCache().Find(documents, key);
  if (!entry || !entry->value) return out;
  out.value = *entry->value;
  out.hit = true;
  return out;
}

void PutCodeLenses(const DocumentStore& documents, std::string_view uri, uint64_t version,
                   std::vector<CodeLens> lenses) {
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return;
  // Read before the version check, so that a version that still matches afterwards vouches for the
  // line count as well.
  const int64_t lines = documents.LineCount(key);
  if (version != documents.VersionOf(key)) return;
  auto value = std::make_shared<const std::vector<CodeLens>>(std::move(lenses));
  // Taken now because the pointer is moved into the entry before the condition below runs.
  const size_t size = value->size();
  // A half-typed text may yield fewer lenses; keep the longer list until
  // the edit is analysed.
  CodeLensCache().PutIf(
      documents, key, {version, std::move(value), lines}, {},
      [&](const VersionedCache<std::vector<CodeLens>>::Entry& current) {
        // True lets the new list in. Five lenses do not replace eight while the edit is pending;
        // once it is no longer pending they do.
        return !(current.value && size < current.value->size() && documents.IsPendingKey(key));
      });
}

// Does not wait for analysis or references, so the counts reflect what is known at the time of the
// call.
void PrecomputeCodeLenses(const LookupEnv& env, DocumentStore& documents, const ProjectPtr& project,
                          const std::string& path, const std::string& uri) {
  if (project == nullptr) return;
  LensBuild build = BuildDocumentLenses(env, project, path, uri);
  PutCodeLenses(documents, uri, build.version, std::move(build.lenses));
}

CodeLensAnswer DocumentCodeLenses(const LookupEnv& env, DocumentStore& documents,
                                  const std::string& uri) {
  CodeLensAnswer answer;
  const std::string path = UriToPath(uri);
  if (env.projects == nullptr || path.empty()) return answer;
  const ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return answer;
  // The cache is consulted before any waiting, so a hit is answered at once, even while an edit is
  // pending.
  if (CacheLookup<std::vector<CodeLens>> cached = GetCodeLenses(documents, uri); cached.hit) {
    answer.lenses = std::move(cached.value);
    return answer;
  }
  if (!WaitPendingAnalysis(env, project, path)) {
    answer.cancelled = true;
    return answer;
  }
  WaitReferences(env, project);
  // The previous wait returns silently on a stop request. Without this test a cancelled request
  // would still run the full build.
  if (env.stop.stop_requested()) {
    answer.cancelled = true;
    return answer;
  }
  LensBuild build = BuildDocumentLenses(env, project, path, uri);
  // The list is passed as a copy, because the answer takes the original on the next line.
  PutCodeLenses(documents, uri, build.version, build.lenses);
  answer.lenses = std::move(build.lenses);
  return answer;
}

}  // namespace phpq::lsp::navigation
