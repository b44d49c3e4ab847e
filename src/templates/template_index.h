#pragma once

// The project-wide template index: per template the variables declared and
// used in it or given to it by PHP code, its blocks, its macros and macro
// calls, and its links to other templates; and the process-wide cache of
// built indexes by project root. A built index is immutable and read
// without locks.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metafiles/meta_rules.h"
#include "symbols/pools.h"
#include "symbols/ref_edge.h"
#include "templates/name_set.h"

namespace phpq::templates {

// A map that yields its keys in the order they were first added.
template <class V>
class OrderedMap {
 public:
  const V* Find(std::string_view key) const {
    const auto it = at_.find(key);
    return it == at_.end() ? nullptr : &items_[it->second].second;
  }
  V& GetOrAdd(std::string_view key) {
    const auto it = at_.find(key);
    if (it != at_.end()) return items_[it->second].second;
    at_.emplace(std::string(key), items_.size());
    items_.emplace_back(std::string(key), V{});
    return items_.back().second;
  }
  const std::vector<std::pair<std::string, V>>& Items() const { return items_; }
  bool Empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string, V>> items_;
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> at_;
};

enum class EntryKind : uint8_t { kDeclared = 0, kUsed = 1, kFromPhp = 2, kMacroCall = 5 };

enum class EntryOrigin : uint8_t {
  kTemplate = 0,
  kRender = 1,
  kSetVar = 2,
  kParent = 3,
  kPartial = 4,
  kEmbed = 5,
  kImportedMacro = 6,
  kImportedFrom = 7,
  kImportedUse = 8,
};

struct TemplateIndexEntry {
  std::string Template = {};  // the key it was added under
  std::string File = {};
  int64_t Start = 0;  // bytes of File
  int64_t End = 0;
  int64_t Line = 0;    // 1-based
  int64_t Column = 0;  // 1-based, bytes
  std::string Name = {};
  EntryKind Kind = EntryKind::kDeclared;
  EntryOrigin Origin = EntryOrigin::kTemplate;
};

struct TemplateReference {
  std::string Kind = {};  // "extends", "include", "embed", "import", "from", "use"
  std::string Name = {};  // the target as written
  int64_t Start = 0;      // of the tag's "{%"
  int64_t Line = 0;
  std::string Alias = {};
  std::vector<std::string> Names = {};
};

// Lower-cased entry name to the entries in the order added.
using EntryTable = OrderedMap<std::vector<TemplateIndexEntry>>;

struct TemplateIndex {
  // Normalised template name to its table; "" holds engine-wide variables.
  OrderedMap<EntryTable> Variables;
  OrderedMap<EntryTable> Blocks;
  OrderedMap<EntryTable> Macros;
  OrderedMap<std::vector<TemplateReference>> References;
  int64_t CreatedAt = 0;  // nanoseconds since the Unix epoch
};

using TemplateIndexPtr = std::shared_ptr<const TemplateIndex>;

std::unique_ptr<TemplateIndex> NewTemplateIndex();
// Nothing for an absent index or an empty name; blocks and macros also need
// a template name. A macro name loses one leading "@".
void AddVariable(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry);
void AddBlock(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry);
void AddMacro(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry);
void AddReference(TemplateIndex* index, std::string_view template_name, TemplateReference ref);

// The distinct template names of the four tables, in order of the tables
// and of first addition ("" included when engine-wide variables exist).
std::vector<std::string> TemplateNames(const TemplateIndex* index);

// The process-wide cache by project root. A build reads the root's
// generation before it starts and hands it to CacheTemplateIndex, which
// stores nothing when DropTemplateIndex ran in between.
TemplateIndexPtr CachedTemplateIndex(std::string_view root);
uint64_t TemplateIndexGeneration(std::string_view root);
bool CacheTemplateIndex(std::string_view root, TemplateIndexPtr index, uint64_t generation);
void DropTemplateIndex(std::string_view root);

// What TemplateIndexFor needs of a workspace.
class TemplateWorkspace {
 public:
  virtual ~TemplateWorkspace() = default;
  // May be empty.
  virtual const std::string& ProjectRoot() const = 0;
  // The workspace's own index, when it keeps one.
  virtual TemplateIndexPtr TessaryIndex() const { return nullptr; }
  // The project's template rules from meta files and doc tags, in order.
  virtual std::vector<metafiles::TessaryFilter> TessaryFilterRules() const { return {}; }
  virtual std::vector<metafiles::TessaryFunction> TessaryFunctionRules() const { return {}; }
  virtual std::vector<metafiles::TessaryDirective> TessaryBlockRules() const { return {}; }
  // Every declaration of the project.
  virtual symbols::SymbolList AllSymbols() const { return {}; }
  // The reference edges to a member key (owner, "::", lower-case member).
  virtual std::vector<symbols::RefEdge> FindEdgesForMember(std::string_view /*key*/) const {
    return {};
  }
  // The template roots the workspace names (relative ones below the project
  // root); empty leaves the project root alone.
  virtual std::vector<std::string> TessaryTemplateRoots() const { return {}; }
  // The bytes of a project file; false when it cannot be read. Reads the
  // disk unless a workspace knows better (open documents).
  virtual bool ReadProjectFile(std::string_view path, std::string* out) const;
};

// The workspace's own index, else the cached one of its root, else one built
// with BuildTemplateIndex and cached unless its root was dropped meanwhile.
// No workspace: an empty index.
TemplateIndexPtr TemplateIndexFor(const TemplateWorkspace* workspace);

}  // namespace phpq::templates
