/*
 * Finds the places behind a code lens badge and writes them as JSON. CollectLensReferences first
 * looks up the declaration, in the project of the path and then in the other registered ones.
 * Badges about parents, interfaces or overriding methods are answered from declarations and return
 * early; the rest are answered from the reference edges of the registered projects, filtered by
 * BadgeMatchesEdge, freed of duplicates and sorted. LensReferencesFor adds the position the lens
 * points at, and LensReferencesJson serializes the result.
 */
#include "lsp/navigation/lens_references.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "json/writer.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/locations.h"
#include "lsp/marshal.h"
#include "lsp/navigation/code_lenses.h"
#include "lsp/navigation/references.h"
#include "lsp/navigation/rename_plan.h"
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

// Identity of a place for removing duplicates, such as "a.php:10:250" for StartLine 10 and
// StartPos 250. Edges and declarations share this form, so one set can hold both.
std::string PlaceKey(std::string_view file, const base::Position& pos) {
  return std::string(file) + ":" + std::to_string(pos.StartLine) + ":" +
         std::to_string(pos.StartPos);
}

// Texts of the files one request shows, each read once; a failed read is
// remembered as no text.
class TextMemo {
 public:
  // Keeps a reference, so the environment has to outlive the memo.
  explicit TextMemo(const LookupEnv& env) : env_(env) {}
  // The returned view stays valid as long as the memo lives, because entries are not replaced or
  // erased once stored.
  std::string_view Get(const std::string& path) {
    auto it = texts_.find(path);
    if (it == texts_.end()) it = texts_.emplace(path, lookups::ReadDocumentText(env_, path)).first;
    return it->second ? std::string_view(*it->second) : std::string_view();
  }

 private:
  const LookupEnv& env_;
  std::map<std::string, Text> texts_;
};

// Compares canonical paths, and falls back to the path as stored when it has no canonical form.
// The key must have been prepared the same way; an empty key matches no symbol.
bool InFile(const symbols::Symbol& s, const std::string& file_key) {
  if (file_key.empty()) return false;
  const std::string file(s.file);
  const std::string canonical = CanonicalPath(file);
  return (canonical.empty() ? file : canonical) == file_key;
}

// Prefers a real declaration in the given file, then the first candidate that is either real or in
// that file, then the first one that is not null. With an empty path no candidate counts as in the
// file, so the first real declaration wins over docblock ones. The result is null only if the list
// holds no symbol.
SymbolPtr PickByFile(const SymbolList& candidates, const std::string& path) {
  std::string key;
  if (!path.empty()) {
    key = CanonicalPath(path);
    if (key.empty()) key = path;
  }
  SymbolPtr fallback, first;
  for (const SymbolPtr& c : candidates) {
    if (c == nullptr) continue;
    if (first == nullptr) first = c;
    const bool in_file = InFile(*c, key);
    if (in_file && !c->is_docblock) return c;
    if (fallback == nullptr && (!c->is_docblock || in_file)) fallback = c;
  }
  return fallback != nullptr ? fallback : first;
}

// Relation targets of a class or interface: its parents or interfaces, by
// the project's declarations, else by the document's own.
SymbolList RelationTargets(const Project* project, const symbols::Symbol& symbol,
                           std::string_view badge, const std::string& path) {
  // Other badges leave `names` null and get an empty list. The project must not be null, since the
  // fallback below calls it directly.
  SymbolList out;
  const containers::CompactVector<std::string>* names = nullptr;
  if (badge == kBadgeExtendsClass) names = &symbol.extends();
  if (badge == kBadgeImplementsIfaces) names = &symbol.implements();
  if (names == nullptr) return out;
  std::unordered_set<std::string> seen;
  SymbolList file_symbols;
  bool file_read = false;
  for (const std::string& name : *names) {
    SymbolPtr target = FindLensSymbol(project, name, path);
    if (target == nullptr && !path.empty()) {
      // A separate flag records the read, so a file without symbols is not asked for again at the
      // next unresolved name.
      if (!file_read) {
        file_symbols = project->SymbolsForFile(path);
        file_read = true;
      }
      const std::string_view short_name = LensShortName(name);
      for (const SymbolPtr& s : file_symbols) {
        if (s == nullptr) continue;
        if (base::EqualsAsciiFold(s->fqcn, name) || base::EqualsAsciiFold(s->name, name) ||
            base::EqualsAsciiFold(LensShortName(s->fqcn), short_name)) {
          target = s;
          break;
        }
      }
    }
    if (target == nullptr) continue;
    // Two written names can resolve to the same declaration. The class name is lowered because PHP
    // ignores its letter case, and the file keeps same-named declarations in different files
    // apart.
    std::string key = base::AsciiLowerText(target->fqcn) + "|" + CanonicalPath(target->file);
    if (seen.insert(std::move(key)).second) out.push_back(std::move(target));
  }
  return out;
}

void SortByPosition(SymbolList& list) {
  std::stable_sort(list.begin(), list.end(), [](const SymbolPtr& a, const SymbolPtr& b) {
    // Null entries sort first and are settled before anything is dereferenced; two nulls compare
    // as equal, as a strict ordering requires. Within a file, symbols without a position come
    // before those with one.
    if ((a == nullptr) != (b == nullptr)) return a == nullptr;
    if (a == nullptr) return false;
    const std::string_view fa = a->file, fb = b->file;
    if (fa != fb) return fa < fb;
    if (a->pos.has_value() != b->pos.has_value()) return !a->pos.has_value();
    if (a->pos) {
      if (a->pos->StartLine != b->pos->StartLine) return a->pos->StartLine < b->pos->StartLine;
      if (a->pos->StartPos != b->pos->StartPos) return a->pos->StartPos < b->pos->StartPos;
    }
    return base::AsciiLowerText(a->fqcn) < base::AsciiLowerText(b->fqcn);
  });
}

// Keeps the order of the input. Symbols without a position and repeated places drop out, so the
// result can be shorter than the list, and callers should count the result.
std::vector<Location> SymbolPlaces(const SymbolList& list, TextMemo& texts) {
  std::vector<Location> out;
  std::set<std::string> seen;
  for (const SymbolPtr& s : list) {
    if (s == nullptr || !s->pos) continue;
    const std::string file(s->file);
    if (!seen.insert(PlaceKey(file, *s->pos)).second) continue;
    out.push_back(lookups::NameLocation(texts.Get(file), *s));
  }
  return out;
}

// Writes, then reads, then the rest: the order of a property's uses.
int PropertyUseRank(RefKind kind) {
  switch (kind) {
    case RefKind::kStaticPropWrite:
    case RefKind::kWritesProperty:
    case RefKind::kPropInitWrite:
    case RefKind::kStaticPropInitWrite:
      return 0;
    case RefKind::kStaticPropRead:
    case RefKind::kReadsProperty:
      return 1;
    default:
      return 2;
  }
}

// The kind is kept for ranking property uses. The location is built when the edge is collected, so
// sorting needs no file text.
struct Entry {
  RefKind kind;
  std::string file;
  int64_t line;
  int64_t offset;
  Location location;
};

}  // namespace

// The symbol kind matters for the usages badge alone; the other badges name their edge kinds
// directly.
bool BadgeMatchesEdge(SymbolKind kind, std::string_view badge, RefKind ref) {
  using R = RefKind;
  auto any = [ref](std::initializer_list<R> kinds) {
    return std::find(kinds.begin(), kinds.end(), ref) != kinds.end();
  };
  if (badge == kBadgeUses) return ref == R::kUsesTrait;
  if (badge == "calls") return any({R::kFunctionCall, R::kCallsMethod, R::kStaticCall});
  if (badge == "reads") return any({R::kReadsProperty, R::kStaticPropRead});
  if (badge == "writes") {
    return any(
        {R::kStaticPropWrite, R::kWritesProperty, R::kPropInitWrite, R::kStaticPropInitWrite});
  }
  if (badge == kBadgeSubclasses) return ref == R::kExtends;
  if (badge == kBadgeImplementations) return ref == R::kImplements;
  if (badge == kBadgeUsages) {
    switch (kind) {
      case SymbolKind::kClass:
        // A class leaves out kExtends, which the subclasses badge covers, while an interface
        // counts it among its usages.
        return any({R::kInstantiates, R::kStaticCall, R::kTypeRef, R::kUseStatement});
      case SymbolKind::kInterface:
        return any({R::kExtends, R::kInstantiates, R::kStaticCall, R::kTypeRef, R::kUseStatement});
      case SymbolKind::kTrait:
        return any({R::kTypeRef, R::kUseStatement});
      case SymbolKind::kFunction:
        return ref == R::kFunctionCall;
      case SymbolKind::kMethod:
        return any({R::kCallsMethod, R::kStaticCall});
      case SymbolKind::kProperty:
        return any({R::kStaticPropRead, R::kStaticPropWrite, R::kReadsProperty, R::kWritesProperty,
                    R::kPropInitWrite, R::kStaticPropInitWrite});
      case SymbolKind::kClassConst:
        return ref == R::kConstRead;
      default:
        return any({R::kExtends, R::kImplements, R::kUsesTrait, R::kInstantiates, R::kStaticCall,
                    R::kConstRead, R::kTypeRef, R::kUseStatement});
    }
  }
  // These badges are answered from declarations, so no edge may count for them, even when the
  // declaration was not found and the search goes on to the edges. An unknown badge accepts every
  // edge.
  if (badge == kBadgeOverrides || badge == kBadgeExtendsClass || badge == kBadgeImplementsIfaces ||
      badge == kBadgeOverrideCount || badge == kBadgeImplementationCount) {
    return false;
  }
  return true;
}

SymbolPtr FindLensSymbol(const Project* project, std::string_view fqcn, const std::string& path) {
  if (project == nullptr || fqcn.empty()) return nullptr;
  const SymbolList candidates = project->LookupSymbolCandidates(fqcn);
  // Null here means that the candidates hold no symbol at all, as PickByFile otherwise falls back
  // to another file. The plain lookup is tried next.
  if (SymbolPtr s = PickByFile(candidates, path)) return s;
  if (SymbolPtr s = project->LookupSymbol(fqcn)) return s;
  return PickByFile(candidates, {});
}

LensCollection CollectLensReferences(const LookupEnv& env, const std::string& path,
                                     std::string_view fqcn, std::string_view badge) {
  LensCollection out;
  ProjectPtr found_in;
  // The project of the path goes first, so that a declaration of the same name in another project
  // does not win over it.
  if (env.projects != nullptr && !path.empty()) {
    if (ProjectPtr p = env.projects->ProjectFor(path)) {
      if (SymbolPtr s = FindLensSymbol(p.get(), fqcn, path)) {
        out.declaration = std::move(s);
        found_in = std::move(p);
      }
    }
  }
  if (out.declaration == nullptr && env.projects != nullptr) {
    env.projects->registry().ForEach([&](const ProjectPtr& p) {
      // The first project with a match wins; the later calls of this callback return at once.
      if (out.declaration != nullptr || p == nullptr) return;
      if (SymbolPtr s = FindLensSymbol(p.get(), fqcn, path)) {
        out.declaration = std::move(s);
        found_in = p;
      }
    });
  }
  SymbolList related = RelatedDeclarations(found_in.get(), out.declaration);
  // Without a declaration the kind falls back to method, so a usages badge then accepts
  // kCallsMethod and kStaticCall edges.
  const SymbolKind kind = out.declaration ? out.declaration->kind : SymbolKind::kMethod;
  TextMemo texts(env);

  if (out.declaration != nullptr) {
    // Set for the badges answered from declarations, even when no target is found. An empty list
    // thus returns a count of 0 here, while an unset one leads on to the edges.
    std::optional<SymbolList> targets;
    if (badge == kBadgeOverrides) {
      targets.emplace();
      const SymbolFinder finder = LensSymbolFinder(env, found_in, path);
      if (SymbolPtr parent = OverriddenMethod(found_in.get(), finder, out.declaration->fqcn))
        targets->push_back(std::move(parent));
    } else if (badge == kBadgeExtendsClass || badge == kBadgeImplementsIfaces) {
      targets = RelationTargets(found_in.get(), *out.declaration, badge, path);
    } else if (badge == kBadgeOverrideCount || badge == kBadgeImplementationCount) {
      targets = found_in->Symbols().OverridingMethods(out.declaration->fqcn);
      // Sorted by place here, whereas the parents and interfaces above keep the order in which
      // they are declared.
      SortByPosition(*targets);
    }
    if (targets) {
      out.locations = SymbolPlaces(*targets, texts);
      out.count = static_cast<int64_t>(out.locations.size());
      return out;
    }
  }

  FileOwnership ownership(env.projects);
  // Shared by the passes over all projects and by the declarations appended at the end, so a place
  // is listed once even if several sources report it.
  std::set<std::string> seen;
  std::vector<Entry> entries;
  auto collect = [&](const ProjectPtr& project) {
    if (project == nullptr) return;
    const std::string key = CanonicalPath(project->ProjectRoot());
    // With fewer than two related declarations the edges are asked for by name, which also works
    // when no declaration was found. Otherwise the edges of the whole related group are gathered.
    const std::vector<RefEdge> edges = related.size() < 2
                                           ? project->FindEdgesForMember(fqcn)
                                           : CollectReferences(project.get(), related);
    for (const RefEdge& e : edges) {
      // These two kinds are left out here although BadgeMatchesEdge accepts them for writes and
      // usages, so they enter neither the list nor the count.
      if (!e.pos || e.kind == RefKind::kPropInitWrite || e.kind == RefKind::kStaticPropInitWrite)
        continue;
      if (!ownership.Belongs(e.file, key) || !BadgeMatchesEdge(kind, badge, e.kind)) continue;
      // Must come after the filters: a rejected edge would otherwise mark its place as seen and
      // hide an accepted edge at the same spot, such as a write where a read was turned down.
      if (!seen.insert(PlaceKey(e.file, *e.pos)).second) continue;
      entries.push_back({e.kind, e.file, e.pos->StartLine, e.pos->StartPos,
                         lookups::PositionRange(e.file, texts.Get(e.file), e.pos)});
    }
  };
  if (env.projects != nullptr) env.projects->registry().ForEach(collect);

  const bool by_use = kind == SymbolKind::kProperty && badge == kBadgeUsages;
  std::stable_sort(entries.begin(), entries.end(), [by_use](const Entry& a, const Entry& b) {
    if (by_use && PropertyUseRank(a.kind) != PropertyUseRank(b.kind))
      return PropertyUseRank(a.kind) < PropertyUseRank(b.kind);
    return std::tie(a.file, a.line, a.offset) < std::tie(b.file, b.line, b.offset);
  });
  out.locations.reserve(entries.size());
  for (Entry& e : entries) out.locations.push_back(std::move(e.location));
  // Taken before the related declarations are appended, so the count covers uses only. Three edges
  // and two further declarations give a count of 3 and five locations.
  out.count = static_cast<int64_t>(entries.size());

  // A lone declaration is not listed among its own references; it takes a related group of two or
  // more.
  if (related.size() >= 2) {
    for (const SymbolPtr& s : related) {
      if (s == nullptr || !s->pos) continue;
      const std::string file(s->file);
      if (!seen.insert(PlaceKey(file, *s->pos)).second) continue;
      out.locations.push_back(lookups::NameLocation(texts.Get(file), *s));
    }
  }
  return out;
}

LensReferences LensReferencesFor(const LookupEnv& env, const std::string& uri,
                                 std::string_view fqcn, std::string_view badge) {
  LensReferences answer;
  const std::string path = UriToPath(uri);
  LensCollection found = CollectLensReferences(env, path, fqcn, badge);
  // Without a place to point at, the answer keeps the requested document, the default position and
  // no locations, even if edges were collected.
  if (found.declaration == nullptr || !found.declaration->pos) {
    answer.uri = uri.empty() ? PathToUri(path) : uri;
    return answer;
  }
  SymbolPtr declaration = found.declaration;
  // The lens sits in the requested document, so a declaration of the same name there replaces the
  // one found above, provided it has a position.
  if (env.projects != nullptr && !path.empty()) {
    if (ProjectPtr own = env.projects->ProjectFor(path)) {
      for (const SymbolPtr& s : own->SymbolsForFile(path)) {
        if (s != nullptr && s->pos && base::EqualsAsciiFold(s->fqcn, fqcn)) {
          declaration = s;
          break;
        }
      }
    }
  }
  const std::string file(declaration->file);
  const Text text = lookups::ReadDocumentText(env, file);
  const Location place =
      lookups::NameLocation(text ? std::string_view(*text) : std::string_view(), *declaration);
  // The declaration's file decides the URI, which can therefore differ from the requested one;
  // position and URI have to refer to the same file.
  answer.uri = PathToUri(file);
  answer.position = place.range.start;
  answer.locations = std::move(found.locations);
  return answer;
}

// The object is put together by hand from separately written parts. The URI goes through the JSON
// writer for its quotes and escapes.
std::string LensReferencesJson(const LensReferences& answer) {
  json::Writer uri;
  uri.String(answer.uri);
  std::string out = "{\"uri\":" + uri.Take() + ",\"position\":";
  auto position = MarshalJSON(answer.position);
  out += position ? *position : std::string("{\"line\":0,\"character\":0}");
  out += ",\"locations\":[";
  for (size_t i = 0; i < answer.locations.size(); ++i) {
    if (i > 0) out.push_back(',');
    auto json = MarshalJSON(answer.locations[i]);
    out += json ? *json : std::string("null");
  }
  out += "]}";
  return out;
}

}  // namespace phpq::lsp::navigation
