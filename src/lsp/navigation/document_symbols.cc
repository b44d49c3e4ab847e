/*
 * Turns a PHP document's declarations into an outline tree and remembers the last one per
 * document. DocumentSymbolsOf drives the work: it tries the cached tree for the current version,
 * then parses the text, collects its symbols and hands them to BuildDocumentSymbols, and stores
 * the result. When no usable tree comes out of that, it answers with the last stored one, whatever
 * its version, and flags it as a fallback. The cache functions share one process-wide cache and
 * copy values out of it, so callers may change what they get.
 */
#include "lsp/navigation/document_symbols.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/projects/document_fingerprints.h"
#include "lsp/versioned_cache.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::lsp::navigation {
namespace {

using symbols::Symbol;
using symbols::SymbolKind;
using symbols::SymbolPtr;

// The group labels are both the names shown and the keys that GroupKind and GroupSymbols compare,
// so a label function must return a text that also stands in the order array, or its symbols
// vanish from the outline.
constexpr std::string_view kCallableSuffix = "()";
constexpr std::string_view kTraitsGroup = "Traits";
constexpr std::string_view kMagicMethodsGroup = "Magic Methods";
constexpr std::string_view kMethodsGroup = "Methods";
constexpr std::string_view kPropertiesGroup = "Properties";
constexpr std::string_view kConstantsGroup = "Constants";
constexpr std::string_view kFunctionsGroup = "Functions";
constexpr std::string_view kVariablesGroup = "Variables";
constexpr std::array<std::string_view, 3> kMemberGroupOrder = {kConstantsGroup, kPropertiesGroup,
                                                               kMethodsGroup};
constexpr std::array<std::string_view, 3> kTopLevelGroupOrder = {kFunctionsGroup, kConstantsGroup,
                                                                 kVariablesGroup};

Range LinesRange(const std::optional<base::Position>& pos) {
  Range r;
  if (!pos) return r;
  r.start = {std::max<int64_t>(0, int64_t{pos->StartLine} - 1), 0};
  r.end = {std::max<int64_t>(0, int64_t{pos->EndLine} - 1), 0};
  return r;
}

std::string_view VisibilityWord(symbols::Visibility v) {
  switch (v) {
    case symbols::Visibility::kProtected:
      return "🔓 protected";
    case symbols::Visibility::kPrivate:
      return "🔒 private";
    default:
      return "🌎 public";
  }
}

// The numbers are the language server protocol's SymbolKind values. Traits and magic methods have
// no case of their own and take 2, the protocol's module kind.
int64_t GroupKind(std::string_view name) {
  if (name == kMethodsGroup) return 6;
  if (name == kPropertiesGroup) return 7;
  if (name == kConstantsGroup) return 14;
  if (name == kFunctionsGroup) return 12;
  if (name == kVariablesGroup) return 13;
  return 2;
}

// An empty label means the symbol belongs to no group, and GroupSymbols then skips it. Enum cases
// share the group of the class constants.
std::string_view MemberGroupLabel(const Symbol& s) {
  switch (s.kind) {
    case SymbolKind::kEnum:
    case SymbolKind::kEnumCase:
    case SymbolKind::kClassConst:
      return kConstantsGroup;
    case SymbolKind::kMethod:
      return kMethodsGroup;
    case SymbolKind::kProperty:
      return kPropertiesGroup;
    default:
      return {};
  }
}

std::string_view TopLevelGroupLabel(const Symbol& s) {
  switch (s.kind) {
    case SymbolKind::kFunction:
      return kFunctionsGroup;
    case SymbolKind::kConst:
      return kConstantsGroup;
    case SymbolKind::kVar:
      return kVariablesGroup;
    default:
      return {};
  }
}

// A group record spanning its children.
DocumentSymbol Group(std::string_view name, std::vector<DocumentSymbol> children) {
  DocumentSymbol g;
  g.name = std::string(name);
  g.kind = GroupKind(name);
  // The first child's start and the last child's end are taken without comparing the others, so
  // the range covers the whole group only if the children come in source order. An empty group
  // keeps the default range.
  if (!children.empty()) {
    g.range.start = children.front().range.start;
    g.range.end = children.back().range.end;
  }
  g.selection_range = g.range;
  g.children = std::move(children);
  return g;
}

DocumentSymbol FlatGroup(std::string_view name, const std::vector<const Symbol*>& members) {
  std::vector<DocumentSymbol> children;
  children.reserve(members.size());
  for (const Symbol* s : members) children.push_back(DocumentSymbolOf(*s));
  return Group(name, std::move(children));
}

// Sorts the symbols into one list per name, then appends the non-empty groups in the order of
// `names`, while symbols inside a group keep their order in `list`. With the member order, a
// method, a constant and a second method give Constants with one child, then Methods with two.
template <class Label, size_t N>
void GroupSymbols(const std::vector<const Symbol*>& list, Label label,
                  const std::array<std::string_view, N>& names, std::vector<DocumentSymbol>& out) {
  std::array<std::vector<const Symbol*>, N> groups;
  for (const Symbol* s : list) {
    const std::string_view l = label(*s);
    for (size_t i = 0; i < N; ++i) {
      if (!l.empty() && names[i] == l) groups[i].push_back(s);
    }
  }
  for (size_t i = 0; i < N; ++i) {
    if (!groups[i].empty()) out.push_back(FlatGroup(names[i], groups[i]));
  }
}

// The pointers are borrowed from the symbol list given to BuildDocumentSymbols and are valid only
// while that list holds its symbols.
struct OwnerBucket {
  std::vector<const Symbol*> members;
  std::vector<const Symbol*> magic;
  std::vector<const Symbol*> traits;
};

struct NamespaceBucket {
  std::string name;  // as the first symbol of the namespace wrote it
  std::optional<base::Position> earliest;
  std::vector<DocumentSymbol> class_likes;
  std::vector<const Symbol*> free;
};

}  // namespace

// Maps to the protocol's SymbolKind numbers. The protocol has no kind for traits, so they are
// reported as interfaces (11); kinds without a case become variables (13).
int64_t DocumentSymbolKind(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::kNamespace:
      return 3;
    case SymbolKind::kClass:
      return 5;
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kUsedTrait:
      return 11;
    case SymbolKind::kEnum:
      return 10;
    case SymbolKind::kEnumCase:
      return 22;
    case SymbolKind::kFunction:
      return 12;
    case SymbolKind::kMethod:
      return 6;
    case SymbolKind::kProperty:
      return 7;
    case SymbolKind::kClassConst:
    case SymbolKind::kConst:
      return 14;
    default:
      return 13;
  }
}

// Builds the short text beside a name from visibility, `static` and return type, in that order: a
// private static method returning int gives "🔒 private static int". A missing return type adds
// nothing, not even a space.
std::string SymbolDetail(const Symbol& s) {
  std::string out;
  switch (s.kind) {
    case SymbolKind::kEnumCase:
      return "case";
    case SymbolKind::kFunction:
    case SymbolKind::kVar:
      return s.return_type.str();
    case SymbolKind::kMethod:
      out = VisibilityWord(s.visibility);
      if (s.is_static) out += " static";
      if (!s.return_type.empty()) out.append(" ").append(s.return_type.view());
      return out;
    case SymbolKind::kProperty:
      out = VisibilityWord(s.visibility);
      if (s.is_static) out += " static";
      return out;
    case SymbolKind::kClassConst:
      out = VisibilityWord(s.visibility);
      out += " const";
      return out;
    case SymbolKind::kConst:
      return "const";
    default:
      return out;
  }
}

DocumentSymbol DocumentSymbolOf(const Symbol& s, std::vector<DocumentSymbol> children) {
  DocumentSymbol out;
  out.range = LinesRange(s.pos);
  out.selection_range = out.range;
  // The protocol forbids empty names, so an unnamed symbol gets a placeholder with its one-based
  // source line, or 0 if it has no position.
  if (s.name.empty()) {
    out.name = "<unnamed at line " + std::to_string(s.pos ? s.pos->StartLine : 0) + ">";
  } else {
    out.name = s.name;
    if (s.kind == SymbolKind::kMethod || s.kind == SymbolKind::kFunction)
      out.name += kCallableSuffix;
  }
  out.detail = SymbolDetail(s);
  out.kind = DocumentSymbolKind(s.kind);
  out.children = std::move(children);
  return out;
}

// Works in two passes, because a class can be built only once its members are known, wherever they
// stand in the list. The first pass gathers symbols that have an owner, the second places those
// without one. The tree holds copies of the texts and keeps no pointer into `list`.
std::vector<DocumentSymbol> BuildDocumentSymbols(const std::vector<SymbolPtr>& list) {
  std::unordered_map<std::string, OwnerBucket> owners;
  for (const SymbolPtr& p : list) {
    if (p == nullptr || p->owner_fqcn.empty()) continue;
    // PHP class names ignore case, so owners are keyed in lower case; the lookup in the second
    // pass must fold the same way.
    OwnerBucket& b = owners[base::AsciiLowerText(p->owner_fqcn.view())];
    switch (p->kind) {
      case SymbolKind::kEnum:
      case SymbolKind::kEnumCase:
      case SymbolKind::kProperty:
      case SymbolKind::kClassConst:
        b.members.push_back(p.get());
        break;
      case SymbolKind::kMethod:
        (p->is_docblock ? b.magic : b.members).push_back(p.get());
        break;
      case SymbolKind::kUsedTrait:
        b.traits.push_back(p.get());
        break;
      // Other owned kinds are left out of the outline entirely, since the second pass skips
      // everything with an owner.
      default:
        break;
    }
  }

  std::vector<NamespaceBucket> buckets;
  std::unordered_map<std::string, size_t> bucket_of;
  for (const SymbolPtr& p : list) {
    if (p == nullptr || !p->owner_fqcn.empty()) continue;
    const Symbol& s = *p;
    if (s.kind == SymbolKind::kNamespace || s.kind == SymbolKind::kUse) continue;
    const std::string key = base::AsciiLowerText(s.namespace_name.view());
    // The map stores an index, not a pointer, because `buckets` may reallocate as it grows. The
    // size before the insertion is exactly the index of the bucket added next, and namespaces keep
    // the order of their first symbol.
    auto [it, fresh] = bucket_of.try_emplace(key, buckets.size());
    if (fresh) {
      buckets.emplace_back();
      buckets.back().name = s.namespace_name.str();
      buckets.back().earliest = s.pos;
    }
    NamespaceBucket& bucket = buckets[it->second];
    // Lowers the position when an earlier line turns up, and fills it in when the first symbol had
    // none.
    if (s.pos && (!bucket.earliest || bucket.earliest->StartLine > s.pos->StartLine))
      bucket.earliest = s.pos;
    if (s.kind == SymbolKind::kFunction || s.kind == SymbolKind::kConst ||
        s.kind == SymbolKind::kVar) {
      bucket.free.push_back(&s);
      continue;
    }
    std::vector<DocumentSymbol> children;
    if (auto owner = owners.find(base::AsciiLowerText(s.fqcn)); owner != owners.end()) {
      const OwnerBucket& b = owner->second;
      if (!b.traits.empty()) children.push_back(FlatGroup(kTraitsGroup, b.traits));
      GroupSymbols(b.members, MemberGroupLabel, kMemberGroupOrder, children);
      if (!b.magic.empty()) children.push_back(FlatGroup(kMagicMethodsGroup, b.magic));
    }
    bucket.class_likes.push_back(DocumentSymbolOf(s, std::move(children)));
  }

  std::vector<DocumentSymbol> out;
  for (NamespaceBucket& bucket : buckets) {
    // Class-likes come first, followed by the groups of functions, constants and variables.
    std::vector<DocumentSymbol> children = std::move(bucket.class_likes);
    GroupSymbols(bucket.free, TopLevelGroupLabel, kTopLevelGroupOrder, children);
    // Symbols of the global namespace go straight to the top level, without a namespace node
    // around them.
    if (bucket.name.empty()) {
      for (DocumentSymbol& c : children) out.push_back(std::move(c));
      continue;
    }
    DocumentSymbol ns;
    ns.name = bucket.name;
    ns.kind = DocumentSymbolKind(SymbolKind::kNamespace);
    ns.range = LinesRange(bucket.earliest);
    ns.selection_range = ns.range;
    ns.children = std::move(children);
    out.push_back(std::move(ns));
  }
  return out;
}

namespace {

// The last outline stays across a close: opened again with declarations
// hidden by syntax errors, the document still shows it.
VersionedCache<std::vector<DocumentSymbol>>& DocumentSymbolCache() {
  // Created on the first call and never deleted, so no destructor runs at exit while another
  // thread might still use it.
  static auto* cache =
      new VersionedCache<std::vector<DocumentSymbol>>(CachePolicy{.drop_on_close = false});
  return *cache;
}

// Fills in the document's current version even on a miss, and DocumentSymbolsOf relies on that to
// label the tree it then builds. With `any_version` an older entry also counts as a hit, yet the
// version reported is still the current one.
CacheLookup<std::vector<DocumentSymbol>> CopyOut(const DocumentStore& documents,
                                                 std::string_view uri, bool any_version) {
  CacheLookup<std::vector<DocumentSymbol>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  out.version = documents.VersionOf(key);
  const auto entry = DocumentSymbolCache().Find(documents, key);
  if (!entry || !entry->value || (!any_version && entry->version != out.version)) return out;
  out.value = *entry->value;
  out.hit = true;
  return out;
}

}  // namespace

CacheLookup<std::vector<DocumentSymbol>> GetDocumentSymbols(const DocumentStore& documents,
                                                            std::string_view uri) {
  return CopyOut(documents, uri, false);
}

CacheLookup<std::vector<DocumentSymbol>> GetAnyDocumentSymbols(const DocumentStore& documents,
                                                               std::string_view uri) {
  return CopyOut(documents, uri, true);
}

void PutDocumentSymbols(const DocumentStore& documents, std::string_view uri, uint64_t version,
                        std::vector<DocumentSymbol> symbols) {
  const std::string key = documents.ResultKey(uri);
  // A tree built for a version that is no longer current is dropped: if work began at version 4
  // and the document is now at 5, nothing is stored.
  if (key.empty() || version != documents.VersionOf(key)) return;
  DocumentSymbolCache().Put(
      documents, key,
      {version, std::make_shared<const std::vector<DocumentSymbol>>(std::move(symbols))});
}

DocumentSymbolsAnswer DocumentSymbolsOf(const lookups::LookupEnv& env, DocumentStore& documents,
                                        const std::string& uri) {
  DocumentSymbolsAnswer answer;
  const std::string path = UriToPath(uri);
  lookups::ProjectPtr project =
      env.projects != nullptr && !path.empty() ? env.projects->ProjectFor(path) : nullptr;
  // Without a project the answer stays empty, and even the cached outline is not consulted.
  if (project == nullptr) return answer;
  // The version before any work: an outline of an older text is never
  // stored under a newer version.
  CacheLookup<std::vector<DocumentSymbol>> cached = GetDocumentSymbols(documents, uri);
  if (cached.hit) {
    answer.symbols = std::move(cached.value);
    answer.cache_hit = true;
    return answer;
  }
  if (const Text text = lookups::ReadDocumentText(env, path); text != nullptr) {
    lookups::Document doc(env, project, path, *text);
    const parsecache::ParsedFilePtr& parsed = doc.parsed();
    if (parsed != nullptr) {
      std::vector<SymbolPtr> fresh = symbols::CollectSharedFileSymbols(path, parsed->root);
      // No symbols together with syntax errors suggests that the errors hid the declarations, so
      // such a parse must not replace the stored outline.
      if (!fresh.empty() || parsed->errors.empty()) {
        const lookups::SymbolList indexed = lookups::SymbolsOfFile(project.get(), path);
        // Parses rejected here leave the cache untouched, which keeps the earlier outline
        // available for the fallback below.
        if (!projects::WouldDropDeclarations(path, *parsed, indexed)) {
          std::vector<DocumentSymbol> tree = BuildDocumentSymbols(fresh);
          if (!tree.empty()) {
            // The tree is passed by copy because the answer takes the original next. The caller
            // gets it even if the version moved on and the store was skipped.
            PutDocumentSymbols(documents, uri, cached.version, tree);
            answer.symbols = std::move(tree);
            return answer;
          }
        }
      }
    }
  }
  // Reached when the text could not be read or parsed, or the result was rejected or empty. If
  // nothing was ever stored, the answer goes out without symbols and without the fallback flag.
  CacheLookup<std::vector<DocumentSymbol>> last = GetAnyDocumentSymbols(documents, uri);
  if (last.hit) {
    answer.symbols = std::move(last.value);
    answer.fallback = true;
  }
  return answer;
}

}  // namespace phpq::lsp::navigation
