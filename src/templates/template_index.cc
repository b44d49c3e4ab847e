/*
 * Fills template indexes through small guarded adders and keeps finished ones in a process-wide
 * cache with one slot per project root. TemplateIndexFor ties the parts together: it takes the
 * workspace's own index, then the cached one, and otherwise reads the root's generation, builds,
 * and offers the result to the cache. A drop raises the generation under the same mutex that
 * guards the store, so a store that brings an older number is refused.
 */
#include "templates/template_index.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "templates/php_variables.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only the key is folded: an entry named "User" is filed under "user" and keeps its own spelling.
// The key has to be computed before the entry is moved. The template name is used exactly as
// given, so the caller brings it in normalised form.
void Add(OrderedMap<EntryTable>& table, std::string_view template_name, TemplateIndexEntry entry) {
  entry.Template = template_name;
  const std::string key = types::LowerText(entry.Name);
  table.GetOrAdd(template_name).GetOrAdd(key).push_back(std::move(entry));
}

// The generation counts the drops of this root. The index is null before the first store, and
// after a drop until the next store.
struct CacheSlot {
  uint64_t generation = 0;
  TemplateIndexPtr index;
};

struct Cache {
  std::shared_mutex mu;
  std::unordered_map<std::string, CacheSlot, NameHash, std::equal_to<>> slots;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

std::unique_ptr<TemplateIndex> NewTemplateIndex() {
  auto index = std::make_unique<TemplateIndex>();
  index->CreatedAt = NowNanos();
  return index;
}

void AddVariable(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry) {
  if (index == nullptr || entry.Name.empty()) return;
  Add(index->Variables, template_name, std::move(entry));
}

void AddBlock(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry) {
  if (index == nullptr || entry.Name.empty() || template_name.empty()) return;
  Add(index->Blocks, template_name, std::move(entry));
}

void AddMacro(TemplateIndex* index, std::string_view template_name, TemplateIndexEntry entry) {
  if (index == nullptr || template_name.empty()) return;
  // The "@" goes before the emptiness test, so that a name of just "@" is rejected too.
  if (!entry.Name.empty() && entry.Name.front() == '@') entry.Name.erase(0, 1);
  if (entry.Name.empty()) return;
  Add(index->Macros, template_name, std::move(entry));
}

void AddReference(TemplateIndex* index, std::string_view template_name, TemplateReference ref) {
  if (index == nullptr) return;
  index->References.GetOrAdd(template_name).push_back(std::move(ref));
}

std::vector<std::string> TemplateNames(const TemplateIndex* index) {
  std::vector<std::string> out;
  if (index == nullptr) return out;
  NameSet seen;
  // Generic because References holds a different value type from the other three tables. The set
  // spans all four calls, so a name found in several tables is listed once, at its first place.
  auto take = [&](const auto& map) {
    for (const auto& [name, _] : map.Items()) {
      if (seen.insert(name).second) out.push_back(name);
    }
  };
  take(index->Variables);
  take(index->Blocks);
  take(index->Macros);
  take(index->References);
  return out;
}

TemplateIndexPtr CachedTemplateIndex(std::string_view root) {
  if (root.empty()) return nullptr;
  Cache& cache = TheCache();
  std::shared_lock lock(cache.mu);
  const auto it = cache.slots.find(root);
  return it == cache.slots.end() ? nullptr : it->second.index;
}

uint64_t TemplateIndexGeneration(std::string_view root) {
  Cache& cache = TheCache();
  std::shared_lock lock(cache.mu);
  const auto it = cache.slots.find(root);
  return it == cache.slots.end() ? 0 : it->second.generation;
}

bool CacheTemplateIndex(std::string_view root, TemplateIndexPtr index, uint64_t generation) {
  if (root.empty() || index == nullptr) return false;
  Cache& cache = TheCache();
  std::unique_lock lock(cache.mu);
  // A root without a slot gets one here with generation 0, which is also what
  // TemplateIndexGeneration reports for an unknown root, so a first build can store. A build begun
  // at 0 and followed by one drop arrives with 0 against 1 and is refused.
  CacheSlot& slot = cache.slots[std::string(root)];
  // A drop since the build began: its index may be stale.
  if (slot.generation != generation) return false;
  slot.index = std::move(index);
  return true;
}

void DropTemplateIndex(std::string_view root) {
  if (root.empty()) return;
  Cache& cache = TheCache();
  std::unique_lock lock(cache.mu);
  // The slot stays with its raised generation, so a build begun before the
  // drop cannot store afterwards.
  CacheSlot& slot = cache.slots[std::string(root)];
  ++slot.generation;
  // Readers that already hold the old index keep it alive through their own pointer.
  slot.index = nullptr;
}

bool TemplateWorkspace::ReadProjectFile(std::string_view path, std::string* out) const {
  if (path.empty() || out == nullptr) return false;
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return false;
  std::ostringstream bytes;
  // An empty file inserts no characters, which sets the fail state of the output stream but not
  // the bad state of the input, so it still yields an empty string and true.
  bytes << in.rdbuf();
  if (in.bad()) return false;
  *out = std::move(bytes).str();
  return true;
}

TemplateIndexPtr TemplateIndexFor(const TemplateWorkspace* workspace) {
  if (workspace == nullptr) return NewTemplateIndex();
  if (TemplateIndexPtr own = workspace->TessaryIndex()) return own;
  const std::string root = workspace->ProjectRoot();
  if (TemplateIndexPtr cached = CachedTemplateIndex(root)) return cached;
  // Built outside any lock; a drop while building keeps the result out of the cache.
  const uint64_t generation = TemplateIndexGeneration(root);
  TemplateIndexPtr built = BuildTemplateIndex(workspace);
  // The built index is returned even when the store is refused. Two threads that miss together
  // both build, and without a drop the later store replaces the earlier. An empty root is never
  // cached.
  CacheTemplateIndex(root, built, generation);
  return built;
}

}  // namespace phpq::templates
