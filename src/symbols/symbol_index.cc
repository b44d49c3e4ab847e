/*
 * Files Symbols in several tables at once (by file, owner, name key, namespace, short name, first
 * letter and parent) and answers lookups, prefix searches and inheritance questions from them. A
 * Symbol gets a rising number and a pooled record on entry, and the tables hold that record's
 * address, so RemoveFileLocked has to undo whatever InsertIntoGroupLocked did before the record is
 * released. The functions ending in Locked that are defined here expect the caller to hold
 * symbols_mu_. Changes raise version_ under that lock and empty the two method caches after
 * letting it go; a method answer is cached only if the version has not moved since its search
 * began.
 */
#include "symbols/symbol_index.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;
using SymbolsReadLock = std::shared_lock<ShardedSharedMutex>;
using SymbolsWriteLock = std::unique_lock<ShardedSharedMutex>;

// Placeholders give way to a real declaration under the same key. Of the two kinds only kUsedTrait
// can reach by_key_, because insertion leaves kUse out of that table.
bool IsPlaceholder(SymbolKind k) { return k == SymbolKind::kUse || k == SymbolKind::kUsedTrait; }

std::string Lower(std::string_view s) { return types::LowerText(s); }

// Drops at most one leading backslash from each side and ignores ASCII case, so "\App\Loggable"
// equals "app\loggable".
bool SameClassName(std::string_view a, std::string_view b) {
  if (a.starts_with('\\')) a.remove_prefix(1);
  if (b.starts_with('\\')) b.remove_prefix(1);
  return base::EqualsAsciiFold(a, b);
}

// Picks the slot of by_initial_ for a name by its first byte, with 0 for an empty name. 'F' (70)
// becomes 102, the slot of 'f'; bytes outside A to Z pass unchanged. Insertion, removal and
// SearchByPrefix must agree on this slot, or a removed Symbol's entry would outlive its record.
uint8_t Initial(std::string_view name_lower) {
  if (name_lower.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(name_lower[0]);
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

// Asks whether the Symbol has an owner, whatever its kind. IsTopLevel, used beside it below, looks
// at the kind instead, and the two are not interchangeable.
bool IsTopLevelSymbol(const Symbol& s) { return s.owner_fqcn.empty(); }

// The name after the last namespace separator.
std::string_view Tail(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A constant's name is case-sensitive, its namespace is not: it answers a
// name only when written the same way.
bool ConstSpelledAs(const Symbol& constant, std::string_view name) {
  return Tail(constant.fqcn) == Tail(name);
}

// Copies the Symbols out in insertion order, holes skipped, so the caller can go on using them
// after the symbols lock is gone. The lock must be held during the copy; a missing key gives an
// empty list.
template <typename Map, typename Key>
SymbolList CopyBucket(const Map& map, const Key& key) {
  SymbolList out;
  auto it = map.find(key);
  if (it == map.end()) return out;
  out.reserve(it->second.size());
  for (const auto& [seq, s] : it->second) out.push_back(s);
  return out;
}

// The same copy for the tables whose Find returns a pointer, null when the key is absent.
template <typename V>
SymbolList CopyKeyBucket(const containers::KeyTextMap<V>& map, std::string_view key) {
  SymbolList out;
  const V* bucket = map.Find(key);
  if (bucket == nullptr) return out;
  out.reserve(bucket->size());
  for (const auto& [seq, s] : *bucket) out.push_back(s);
  return out;
}

// Drops the key together with its last Symbol, so a key that is present stands for a bucket with
// at least one live entry. The bucket pointer is dead after map.Erase and must not be used past
// it.
template <typename V>
void EraseFromKey(containers::KeyTextMap<V>& map, std::string_view key, uint64_t seq) {
  V* bucket = map.Find(key);
  if (bucket == nullptr) return;
  bucket->erase(seq);
  if (bucket->empty()) map.Erase(key);
}

// Erases the symbol from the bucket under the key; the key goes when its
// bucket empties.
template <typename Map, typename Key>
void EraseFrom(Map& map, const Key& key, uint64_t seq) {
  auto it = map.find(key);
  if (it == map.end()) return;
  it->second.erase(seq);
  if (it->second.empty()) map.erase(it);
}

// The candidates for one name: file path, then line and offset, then kind.
void OrderCandidates(SymbolList& list) {
  // Paths are compared in lower case, so two spellings of one path that differ in case count as
  // the same file.
  if (list.size() < 2) return;
  auto path = [](const SymbolPtr& s) { return Lower(s->file); };
  // Two candidates need at most one swap, so the sort is skipped. They trade places only if the
  // second has the smaller path, or the same path and an earlier start line; otherwise insertion
  // order stands.
  if (list.size() == 2) {
    std::string a = path(list[0]), b = path(list[1]);
    bool swap = a > b || (a == b && list[0]->pos && list[1]->pos &&
                          list[1]->pos->StartLine < list[0]->pos->StartLine);
    if (swap) std::swap(list[0], list[1]);
    return;
  }
  std::stable_sort(list.begin(), list.end(), [&](const SymbolPtr& x, const SymbolPtr& y) {
    std::string a = path(x), b = path(y);
    if (a != b) return a < b;
    if (x->pos && y->pos) {
      if (x->pos->StartLine != y->pos->StartLine) return x->pos->StartLine < y->pos->StartLine;
      if (x->pos->StartPos != y->pos->StartPos) return x->pos->StartPos < y->pos->StartPos;
    }
    // Reached when path, line and offset are equal or when a position is missing. Kinds compare by
    // their text, not by their enum values.
    return String(x->kind) < String(y->kind);
  });
}

// The prefix must be in lower case already; only the text is folded here. An empty prefix matches
// any text.
bool StartsWithFold(std::string_view text, std::string_view prefix_lower) {
  if (text.size() < prefix_lower.size()) return false;
  return Lower(text.substr(0, prefix_lower.size())) == prefix_lower;
}

// Stable, so Symbols with equal keys keep the order in which the search found them.
void SortByKey(SymbolList& list) {
  std::stable_sort(list.begin(), list.end(), [](const SymbolPtr& a, const SymbolPtr& b) {
    return a->fqcn_key < b->fqcn_key;
  });
}

}  // namespace

SymbolIndex::SymbolIndex()
    : external1_(std::make_shared<CountTable>()),
      external2_(std::make_shared<CountTable>()),
      external3_(std::make_shared<CountTable>()) {}

// ---- Changes --------------------------------------------------------------

void SymbolIndex::InsertLocked(std::span<const SymbolPtr> symbols) {
  // The records first, then the tables group by group: what inserting one
  // Symbol after another leaves, in one loop a group.
  std::vector<const IndexedSymbol*> records;
  // Room for the whole input is an upper bound, since null entries are skipped and take no number.
  records.reserve(symbols.size());
  for (const SymbolPtr& s : symbols) {
    if (s == nullptr) continue;
    // A released record may be reused, but its number is new and higher than those before it.
    // SymbolBucket relies on this: emplace appends without sorting and erase finds its entry by
    // binary search.
    records.push_back(records_.New(next_seq_++, s));
    all_.emplace(records.back());
  }
  // The cache lasts for one batch. Its list pointers must not outlive this call, as a later
  // removal can delete the lists they point to.
  InsertCache cache;
  for (size_t group = 0; group < kTableGroups; ++group) {
    InsertIntoGroupLocked(group, records, cache);
  }
}

// Files the records in the tables of one group. No two groups touch the same table or the same
// cache fields, which is what lets AddSymbols hand them out as separate tasks. A new table belongs
// in exactly one case here, and needs a matching erase in RemoveFileLocked.
void SymbolIndex::InsertIntoGroupLocked(size_t group, std::span<const IndexedSymbol* const> records,
                                        InsertCache& cache) {
  // One loop a group, not one call a Symbol and group: a large batch files
  // each of its Symbols six times.
  switch (group) {
    case 0:
      // A file's Symbols arrive together, members after their owner: the
      // last file's, owner's and namespace's lists are kept at hand.
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        // A new key is inserted in by_file_ only here, and the pointer is replaced in the same
        // step, so growth of the table cannot leave a stale pointer in use. The owner and
        // namespace caches follow the same pattern.
        if (cache.file_list == nullptr || cache.file != s.file) {
          cache.file_list = &by_file_[s.file.view()];
          cache.file = s.file;
        }
        // The file list is the one RemoveFileLocked takes records from to release them, so it
        // holds pointers to non-const records.
        cache.file_list->push_back(const_cast<IndexedSymbol*>(r));
      }
      break;
    case 1:
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        // Symbols without an owner get no entry, so an empty owner name has no member list.
        if (s.owner_fqcn.empty()) continue;
        if (cache.owner_list == nullptr || cache.owner != s.owner_fqcn_lower) {
          cache.owner_list = &by_owner_[s.owner_fqcn_lower];
          cache.owner = s.owner_fqcn_lower;
        }
        cache.owner_list->emplace(r);
      }
      break;
    case 2:
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        // Keys fold case, so constants that differ only in case share one. They get a table of
        // their own, where the lookups go on to compare the spelling; kUse Symbols enter neither
        // key table.
        if (!s.fqcn_key.empty() && s.kind == SymbolKind::kConst) {
          consts_by_key_[s.fqcn_key].emplace(r);
        } else if (!s.fqcn_key.empty() && s.kind != SymbolKind::kUse) {
          KeyBucket& bucket = by_key_[s.fqcn_key];
          bucket.symbols.emplace(r);
          // The primary is what a plain lookup returns. The first Symbol under a key takes the
          // place, and a placeholder there yields once to a top-level kind: after a used trait, a
          // class and a second class, the first class is primary. RemoveFileLocked chooses again
          // when Symbols leave.
          if (bucket.primary == nullptr ||
              (IsPlaceholder(bucket.primary->symbol->kind) && IsTopLevel(s.kind))) {
            bucket.primary = r;
          }
        }
      }
      break;
    case 3:
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        // Symbols of any kind are listed here, members included, and those of the global namespace
        // go under the empty name.
        if (cache.namespace_list == nullptr || cache.namespace_lower != s.namespace_lower) {
          cache.namespace_list = &by_namespace_[s.namespace_lower];
          cache.namespace_lower = s.namespace_lower;
        }
        cache.namespace_list->emplace(r);
      }
      break;
    case 4:
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        // The namespace and name table takes whatever has no owner; the short name and first
        // letter tables also demand a top-level kind. Removal repeats both conditions in the same
        // nesting.
        if (!IsTopLevelSymbol(s)) continue;
        by_namespace_name_[s.namespace_lower][s.name_lower].emplace(r);
        if (IsTopLevel(s.kind)) {
          by_short_name_[s.name_lower].emplace(r);
          by_initial_[Initial(s.name_lower)].emplace(r);
        }
      }
      break;
    case 5:
      for (const IndexedSymbol* r : records) {
        const Symbol& s = *r->symbol;
        if (!IsClassLike(s.kind)) continue;
        // The class is filed under each parent name as written, whether or not that parent is
        // indexed, so subtypes are known before their parent arrives. A parent named twice gives
        // one entry, because emplace ignores a record that is already last in the bucket.
        for (const auto* list : {&s.extends(), &s.implements(), &s.used_traits()}) {
          for (const std::string& parent : *list) {
            if (!parent.empty()) subtypes_[Lower(parent)].emplace(r);
          }
        }
      }
      break;
  }
}

size_t SymbolIndex::MethodCacheEntries() const {
  ReadLock lock(cache_mu_);
  return inherited_cache_.size() + overrides_cache_.size();
}

void SymbolIndex::EmptyMethodCaches() const {
  // The version moved on under the symbols lock already, so no answer
  // computed from the old Symbols is stored after this.
  WriteLock lock(cache_mu_);
  overrides_cache_.clear();
  inherited_cache_.clear();
}

void SymbolIndex::RemoveFileLocked(const std::string& file) {
  auto fit = by_file_.find(file);
  if (fit == by_file_.end()) return;
  // The list is moved out before its map entry goes, as the loops below still need the records.
  std::vector<IndexedSymbol*> removed = std::move(fit->second);
  by_file_.erase(fit);
  file_hashes_.erase(file);
  // These views point into the fqcn_key strings of the Symbols being removed, which stay alive
  // until the records are released at the end. The set also merges repeats: a key handled twice
  // would be missing from by_key_ the second time.
  std::unordered_set<std::string_view> keys;
  for (const IndexedSymbol* r : removed) {
    const Symbol& s = *r->symbol;
    const uint64_t seq = r->seq;
    all_.erase(seq);
    if (!s.owner_fqcn.empty()) EraseFromKey(by_owner_, s.owner_fqcn_lower, seq);
    if (!s.fqcn_key.empty() && s.kind == SymbolKind::kConst) {
      EraseFromKey(consts_by_key_, s.fqcn_key, seq);
    } else if (!s.fqcn_key.empty() && s.kind != SymbolKind::kUse) {
      // An emptied bucket stays for now, and its primary may name a removed record. The loop over
      // keys settles both once the file's Symbols are all out.
      if (KeyBucket* bucket = by_key_.Find(s.fqcn_key)) {
        bucket->symbols.erase(seq);
        keys.insert(s.fqcn_key);
      }
    }
    EraseFromKey(by_namespace_, s.namespace_lower, seq);
    if (IsTopLevelSymbol(s)) {
      auto nit = by_namespace_name_.find(s.namespace_lower);
      if (nit != by_namespace_name_.end()) {
        EraseFrom(nit->second, s.name_lower, seq);
        // The inner map goes with its last name, so by_namespace_name_ lists just the namespaces
        // that still have a Symbol without an owner.
        if (nit->second.empty()) by_namespace_name_.erase(nit);
      }
      if (IsTopLevel(s.kind)) {
        EraseFromKey(by_short_name_, s.name_lower, seq);
        by_initial_[Initial(s.name_lower)].erase(seq);
      }
    }
    if (IsClassLike(s.kind)) {
      for (const auto* list : {&s.extends(), &s.implements(), &s.used_traits()}) {
        // A parent named twice is erased twice; the second call finds no key or no matching number
        // and changes nothing.
        for (const std::string& parent : *list) {
          if (!parent.empty()) EraseFrom(subtypes_, Lower(parent), seq);
        }
      }
    }
  }
  // A new primary for each key that lost Symbols: the first that is no
  // placeholder, else the first.
  for (std::string_view key : keys) {
    KeyBucket& bucket = *by_key_.Find(key);
    if (bucket.symbols.empty()) {
      by_key_.Erase(key);
      continue;
    }
    // The walk skips holes, so this is the oldest Symbol left. The address taken is that of the
    // pooled record, not of a bucket entry, and stays good when the bucket closes its holes.
    const IndexedSymbol* primary = &*bucket.symbols.begin();
    for (const IndexedSymbol& r : bucket.symbols) {
      if (!IsPlaceholder(r.symbol->kind)) {
        // With a used trait, a class and a second class left, the class in the middle becomes
        // primary. If the oldest is no placeholder it stays, and the loop ends at its first step.
        if (IsPlaceholder(primary->symbol->kind)) primary = &r;
        break;
      }
    }
    bucket.primary = primary;
  }
  // Released last: the loops above read the removed Symbols.
  for (IndexedSymbol* r : removed) records_.Release(r);
}

// Swaps a file's Symbols for new ones, or returns false and changes nothing when both sets hash
// alike. Insertion files each Symbol by its own file field, so that must equal the file given
// here, or a later removal by this name will not find it.
bool SymbolIndex::ReplaceLocked(const std::string& file, std::vector<SymbolPtr> symbols,
                                uint64_t hash) {
  auto hit = file_hashes_.find(file);
  if (hit != file_hashes_.end()) {
    // Hashes are taken when a file is filed again, not when it is first
    // filed: an index pass files nearly every file once and no more.
    if (hash == 0) hash = FileSymbolsHash(symbols);
    // Zero stands for "not hashed yet". A file first filed in a batch stores 0; when it comes
    // again, its old hash is worked out here from the Symbols still filed. That has to happen
    // before RemoveFileLocked takes them away.
    if (hit->second == 0) hit->second = FiledSymbolsHashLocked(file);
    if (hit->second == hash) return false;
  }
  RemoveFileLocked(file);
  // Stored after the removal, which deletes the file's hash entry. A file with no Symbols gets an
  // entry too, so filing it empty again is seen as no change.
  file_hashes_[containers::InternText(file)] = hash;
  InsertLocked(symbols);
  return true;
}

// Hashes the filed Symbols in insertion order, the order in which they were handed over, so the
// result can be compared with the hash of a fresh list.
uint64_t SymbolIndex::FiledSymbolsHashLocked(const std::string& file) const {
  std::vector<SymbolPtr> filed;
  if (auto it = by_file_.find(file); it != by_file_.end()) {
    filed.reserve(it->second.size());
    for (const IndexedSymbol* r : it->second) filed.push_back(r->symbol);
  }
  return FileSymbolsHash(filed);
}

// The tree is walked and the Symbols are made shared before the symbols lock is taken, so readers
// wait only for the swap.
void SymbolIndex::IndexFileTree(std::string_view file, const ast::Node* root) {
  std::vector<SymbolPtr> shared;
  ShareAll(CollectFileSymbols(file, root), shared);
  ReplaceFileSymbols(file, std::move(shared));
}

void SymbolIndex::ReplaceFileSymbols(std::string_view file, std::vector<SymbolPtr> symbols) {
  // Hashed outside the lock, to keep readers waiting for less time.
  uint64_t hash = FileSymbolsHash(symbols);
  {
    SymbolsWriteLock lock(symbols_mu_);
    // A file filed again with the symbols it has changes no answer: the
    // version stays, and with it what readers keyed to it remember (the
    // diagnostics job's lookup memos among them). Raised under the lock, as
    // the change, which readers see together with it.
    if (!ReplaceLocked(std::string(file), std::move(symbols), hash)) return;
    version_.fetch_add(1);
  }
  EmptyMethodCaches();
}

void SymbolIndex::ReplaceFileSymbolsBatch(std::vector<FileSymbolList> batch) {
  ReplacePreparedSymbols(PrepareSymbols(std::move(batch)));
}

// Readies a batch without touching the tables, so it needs no lock. The hashes and files run in
// parallel: entry i of one belongs to entry i of the other.
PreparedSymbols SymbolIndex::PrepareSymbols(std::vector<FileSymbolList> batch) {
  PreparedSymbols out;
  // No hash yet: ReplaceLocked hashes the files that are filed already.
  out.hashes.assign(batch.size(), 0);
  // Moved last, because the line above takes the number of hashes from the batch.
  out.files = std::move(batch);
  return out;
}

// Replaces the files under one lock, so readers see the batch whole or not at all. The version
// rises once for a batch that is not empty, even if its files turn out to be unchanged.
void SymbolIndex::ReplacePreparedSymbols(PreparedSymbols batch) {
  if (batch.files.empty()) return;
  {
    SymbolsWriteLock lock(symbols_mu_);
    version_.fetch_add(1);
    for (size_t i = 0; i < batch.files.size(); ++i) {
      ReplaceLocked(batch.files[i].file, std::move(batch.files[i].symbols), batch.hashes[i]);
    }
  }
  EmptyMethodCaches();
}

// Adds to what is there: nothing is removed first and no file hash is recorded. Adding the same
// Symbols twice lists them twice, under different numbers.
void SymbolIndex::AddSymbols(const std::vector<SymbolPtr>& symbols) {
  {
    SymbolsWriteLock lock(symbols_mu_);
    version_.fetch_add(1);
    InsertLocked(symbols);
  }
  EmptyMethodCaches();
}

// Gives the same tables as the overload above, with the groups handed to run as tasks. This thread
// holds the write lock for them, and the tasks refer to its local records, so run must not return
// before the last group is done.
void SymbolIndex::AddSymbols(const std::vector<SymbolPtr>& symbols, const RunTasks& run) {
  {
    SymbolsWriteLock lock(symbols_mu_);
    version_.fetch_add(1);
    std::vector<const IndexedSymbol*> records;
    records.reserve(symbols.size());
    // The key tables grow as keys come (a growth places their 8-byte slots
    // by the hashes kept in them): room sized by the Symbols would be a
    // quarter too much for the keys and several times too much for owners.
    for (const SymbolPtr& s : symbols) {
      if (s == nullptr) continue;
      // Numbers and records are handed out here in one thread, since the counter and the pool are
      // shared by the groups.
      records.push_back(records_.New(next_seq_++, s));
      all_.emplace(records.back());
    }
    // Each group has tables of its own and takes the Symbols in order, so
    // the tables come out as inserting one Symbol after another leaves them.
    run(kTableGroups, [&](size_t group) {
      // A cache for each group: the groups may run at the same time, and a shared one would be
      // written from several threads.
      InsertCache cache;
      InsertIntoGroupLocked(group, records, cache);
    });
  }
  EmptyMethodCaches();
}

void SymbolIndex::RemoveFileSymbols(std::string_view file) {
  {
    SymbolsWriteLock lock(symbols_mu_);
    version_.fetch_add(1);
    auto it = by_file_.find(file);
    // A file without Symbols keeps its hash entry.
    if (it == by_file_.end()) return;
    // Reached only when something is filed under the name. The early return above leaves the
    // method caches as they are, since no Symbol changed.
    RemoveFileLocked(std::string(file));
  }
  EmptyMethodCaches();
}

void SymbolIndex::Clear() {
  {
    SymbolsWriteLock lock(symbols_mu_);
    version_.fetch_add(1);
    all_.clear();
    by_key_.clear();
    consts_by_key_.clear();
    by_namespace_.clear();
    by_namespace_name_.clear();
    by_file_.clear();
    by_owner_.clear();
    by_short_name_.clear();
    for (Bucket& b : by_initial_) b.clear();
    subtypes_.clear();
    file_hashes_.clear();
    // The lists hold bare addresses into this pool, so both are emptied under the same lock.
    // next_seq_ is not reset; numbers go on rising after a clear.
    records_.Clear();
  }
  EmptyMethodCaches();
  // The edges have their own lock, taken after the symbols and cache locks are released, so this
  // function does not hold two of them at once.
  WriteLock lock(edges_mu_);
  ClearEdgesLocked();
}

// ---- Lookups --------------------------------------------------------------

SymbolPtr SymbolIndex::LookupLocked(std::string_view name) const {
  // Reused: most keys are longer than a string holds in place.
  thread_local std::string buf;
  // Looks in by_key_ alone, so constants are not found here. A bucket that is present has a
  // primary: the first insertion sets it, and a bucket that empties is erased under the same lock.
  const KeyBucket* bucket = by_key_.Find(FqcnKeyOf(name, buf));
  return bucket == nullptr ? nullptr : bucket->primary->symbol;
}

SymbolPtr SymbolIndex::Lookup(std::string_view name) const {
  // Reused: most keys are longer than a string holds in place.
  thread_local std::string buf;
  const std::string_view key = FqcnKeyOf(name, buf);
  // The key and its hash are worked out before the lock, and one hash serves both tables.
  const uint32_t hash = KeyTable<Bucket>::Hash(key);
  SymbolsReadLock lock(symbols_mu_);
  const KeyBucket* bucket = by_key_.Find(key, hash);
  SymbolPtr found = bucket == nullptr ? nullptr : bucket->primary->symbol;
  const Bucket* consts = consts_by_key_.Find(key, hash);
  if (consts == nullptr) return found;
  // A constant spelled exactly as asked beats a declaration that only
  // folds to the same key (function force_ssl_admin, FORCE_SSL_ADMIN).
  if (found != nullptr && !IsPlaceholder(found->kind) && Tail(found->fqcn) == Tail(name)) {
    return found;
  }
  for (const auto& [seq, s] : *consts) {
    if (ConstSpelledAs(*s, name)) return s;
  }
  return found;
}

// Collects the whole bucket for the key, placeholders included, plus those constants whose last
// name part is spelled as asked.
SymbolList SymbolIndex::LookupAll(std::string_view name) const {
  SymbolList list;
  // Reused: most keys are longer than a string holds in place.
  thread_local std::string buf;
  const std::string_view key = FqcnKeyOf(name, buf);
  const uint32_t hash = KeyTable<Bucket>::Hash(key);
  {
    SymbolsReadLock lock(symbols_mu_);
    if (const KeyBucket* bucket = by_key_.Find(key, hash)) {
      list.reserve(bucket->symbols.size());
      for (const auto& [seq, s] : bucket->symbols) list.push_back(s);
    }
    if (const Bucket* consts = consts_by_key_.Find(key, hash)) {
      for (const auto& [seq, s] : *consts) {
        if (ConstSpelledAs(*s, name)) list.push_back(s);
      }
    }
  }
  // The copy is ordered, never a list another reader may hold.
  OrderCandidates(list);
  return list;
}

SymbolPtr SymbolIndex::LookupByShortName(std::string_view name) const {
  SymbolsReadLock lock(symbols_mu_);
  const Bucket* bucket = by_short_name_.Find(Lower(name));
  if (bucket == nullptr) return nullptr;
  // Returns the oldest match that is not an enum. If the name belongs to enums alone, the result
  // is null.
  for (const auto& [seq, s] : *bucket) {
    if (s->kind != SymbolKind::kEnum) return s;
  }
  return nullptr;
}

// Adds the matches to the caller's list and sorts the whole list by fqcn, case included. The sort
// is stable, so on equal names the caller's entries stay ahead; duplicates are kept.
SymbolList SymbolIndex::AppendByShortName(std::string_view name, SymbolList list) const {
  {
    SymbolsReadLock lock(symbols_mu_);
    for (const SymbolPtr& s : CopyKeyBucket(by_short_name_, Lower(name))) list.push_back(s);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const SymbolPtr& a, const SymbolPtr& b) { return a->fqcn < b->fqcn; });
  return list;
}

SymbolList SymbolIndex::SymbolsOfFile(std::string_view file) const {
  SymbolsReadLock lock(symbols_mu_);
  SymbolList out;
  auto it = by_file_.find(file);
  if (it == by_file_.end()) return out;
  for (const IndexedSymbol* r : it->second) out.push_back(r->symbol);
  return out;
}

// True only while the file has Symbols. One filed with an empty list has a hash entry but counts
// as absent here.
bool SymbolIndex::HasFile(std::string_view file) const {
  SymbolsReadLock lock(symbols_mu_);
  return by_file_.contains(file);
}

void SymbolIndex::DeclaringFilesTo(std::vector<std::string_view>& files) const {
  SymbolsReadLock lock(symbols_mu_);
  files.reserve(files.size() + by_file_.size());
  // A file's list is never left empty: it goes with its last Symbol.
  for (const auto& [file, list] : by_file_) {
    // Hands out views of the file names rather than copies, and leaves out Symbols filed under an
    // empty name.
    if (!file.empty() && !list.empty()) files.push_back(file);
  }
}

SymbolList SymbolIndex::SymbolsInNamespace(std::string_view namespace_name) const {
  SymbolsReadLock lock(symbols_mu_);
  return CopyKeyBucket(by_namespace_, Lower(namespace_name));
}

SymbolList SymbolIndex::TopLevelByNamespaceAndName(std::string_view namespace_name,
                                                   std::string_view name) const {
  SymbolsReadLock lock(symbols_mu_);
  auto it = by_namespace_name_.find(Lower(namespace_name));
  if (it == by_namespace_name_.end()) return {};
  return CopyBucket(it->second, Lower(name));
}

// Searches by short name, ignoring case: " Arr" becomes "arr", the bucket of 'a' is copied, and
// ArrayObject passes. A blank prefix returns nothing rather than the whole index.
SymbolList SymbolIndex::SearchByPrefix(std::string_view prefix) const {
  std::string p = Lower(base::TrimAsciiSpace(prefix));
  if (p.empty()) return {};
  SymbolList candidates;
  {
    SymbolsReadLock lock(symbols_mu_);
    // Only the copy is made under the lock; filtering and sorting follow on the reader's own list.
    for (const auto& [seq, s] : by_initial_[Initial(p)]) candidates.push_back(s);
  }
  SymbolList out;
  std::unordered_set<std::string> seen;
  for (const SymbolPtr& s : candidates) {
    if (!StartsWithFold(s->name, p)) continue;
    // Of Symbols with the same identity key, the one inserted first is kept.
    if (seen.insert(s->IdentityKey()).second) out.push_back(s);
  }
  SortByKey(out);
  return out;
}

SymbolList SymbolIndex::SearchInNamespace(std::string_view namespace_name,
                                          std::string_view prefix) const {
  // Outer blanks and backslashes go, so "\App\" asks for "app" and "\" for the global namespace.
  std::string ns = Lower(base::TrimBytes(base::TrimAsciiSpace(namespace_name), "\\"));
  std::string p = Lower(base::TrimAsciiSpace(prefix));
  SymbolList out;
  std::unordered_set<std::string> seen;
  {
    SymbolsReadLock lock(symbols_mu_);
    auto it = by_namespace_name_.find(ns);
    if (it == by_namespace_name_.end()) return out;
    for (const auto& [name, bucket] : it->second) {
      // The map's names are in lower case already, so no folding is needed. Unlike SearchByPrefix,
      // an empty prefix lets every name through.
      if (!p.empty() && !name.starts_with(p)) continue;
      for (const auto& [seq, s] : bucket) {
        if (IsTopLevel(s->kind) && seen.insert(s->IdentityKey()).second) out.push_back(s);
      }
    }
  }
  SortByKey(out);
  return out;
}

std::vector<std::string> SymbolIndex::ChildNamespaces(std::string_view parent,
                                                      std::string_view prefix) const {
  std::string par = Lower(base::TrimBytes(base::TrimAsciiSpace(parent), "\\"));
  std::string_view pre = base::TrimBytes(base::TrimAsciiSpace(prefix), "\\");
  // The number of segments to skip in a full namespace name: 0 for the root, 1 for "app", 2 for
  // "app\http".
  size_t depth = par.empty() ? 0 : std::count(par.begin(), par.end(), '\\') + 1;
  std::set<std::string> segments;
  SymbolsReadLock lock(symbols_mu_);
  for (const auto& [ns_key, names] : by_namespace_name_) {
    if (ns_key.empty()) continue;
    // The backslash right after the parent is required, so "app" accepts "app\http" but neither
    // "application" nor "app" itself.
    if (!par.empty() &&
        !(ns_key.starts_with(par) && ns_key.size() > par.size() && ns_key[par.size()] == '\\')) {
      continue;
    }
    // The map's keys are folded, so the spelling comes from the first Symbol here that names its
    // namespace. The view points into that Symbol, which is why the lock is held until the
    // segments are copied.
    std::string_view spelled;
    for (const auto& [name, bucket] : names) {
      for (const auto& [seq, s] : bucket) {
        if (!s->namespace_name.empty()) {
          spelled = base::TrimBytes(base::TrimAsciiSpace(s->namespace_name), "\\");
          break;
        }
      }
      if (!spelled.empty()) break;
    }
    size_t start = 0;
    // Steps past one separator for each parent segment. For "App\Http\Controllers" and depth 1 it
    // moves to index 4, and the segment cut below is "Http". That one is reported even if App\Http
    // itself declares nothing.
    for (size_t i = 0; i < depth && start != std::string_view::npos; ++i) {
      start = spelled.find('\\', start);
      if (start != std::string_view::npos) ++start;
    }
    if (start == std::string_view::npos || start >= spelled.size()) continue;
    // For the last segment find returns npos; the length is then larger than what is left, and
    // substr stops at the end.
    std::string_view segment = spelled.substr(start, spelled.find('\\', start) - start);
    if (!pre.empty() && !StartsWithFold(segment, Lower(pre))) continue;
    // The set sorts the segments and merges those found through several deeper namespaces.
    segments.emplace(segment);
  }
  return std::vector<std::string>(segments.begin(), segments.end());
}

SymbolList SymbolIndex::All() const {
  SymbolList out;
  AllTo(out);
  return out;
}

// Appends in insertion order and keeps what the caller's list already holds.
void SymbolIndex::AllTo(SymbolList& list) const {
  SymbolsReadLock lock(symbols_mu_);
  list.reserve(list.size() + all_.size());
  for (const auto& [seq, s] : all_) list.push_back(s);
}

size_t SymbolIndex::Len() const {
  SymbolsReadLock lock(symbols_mu_);
  return all_.size();
}

SymbolList SymbolIndex::MembersOfLocked(std::string_view owner) const {
  return CopyKeyBucket(by_owner_, Lower(owner));
}

SymbolList SymbolIndex::MembersOf(std::string_view owner) const {
  SymbolsReadLock lock(symbols_mu_);
  return MembersOfLocked(owner);
}

// For a rule such as "A::log insteadof B", true for trait B and method log, since B is the one
// excluded. Both names are compared without regard to case.
bool InsteadofExcludesTrait(const Symbol& cls, std::string_view trait, std::string_view method) {
  for (const TraitPrecedence& p : cls.trait_precedences()) {
    if (!base::EqualsAsciiFold(p.method_name, method)) continue;
    for (const std::string& excluded : p.excluded_traits)
      if (SameClassName(excluded, trait)) return true;
  }
  return false;
}

// Builds the extra methods that "as" rules create: "log as write" yields a copy of log named
// write. The callback finds the original, and gets an empty trait name when the rule gives none; a
// rule whose method is not found is dropped.
SymbolList TraitAliasMethods(
    const Symbol& cls,
    const std::function<SymbolPtr(std::string_view trait, std::string_view method)>& find) {
  SymbolList out;
  for (const TraitAlias& a : cls.trait_aliases()) {
    // A rule that only changes the visibility keeps the method's own name.
    if (a.alias_name.empty() || base::EqualsAsciiFold(a.alias_name, a.original_name)) continue;
    SymbolPtr method = find(a.trait_fqcn, a.original_name);
    if (method == nullptr) continue;
    // A copy, because other readers share the original. Only name changes; the remaining fields,
    // fqcn among them, are still those of the original method.
    Symbol renamed(*method);
    renamed.name = a.alias_name;
    out.push_back(Share(std::move(renamed)));
  }
  return out;
}

void SymbolIndex::MembersWithTraitsLocked(std::string_view owner,
                                          std::unordered_set<std::string>& visited,
                                          SymbolList& out) const {
  // Ends cycles of traits or mixins. A source reached a second time leaves out untouched, which is
  // empty in the recursive calls, so its members come in once, through the first path.
  if (!visited.insert(Lower(owner)).second) return;
  out = MembersOfLocked(owner);
  SymbolPtr self = LookupLocked(owner);
  if (self == nullptr || (self->used_traits().empty() && self->mixins().empty())) return;
  std::unordered_set<std::string> seen;
  // The owner's own members are entered first and therefore win over members of the same name from
  // a trait or mixin.
  for (const SymbolPtr& m : out) seen.insert(Lower(m->name));
  // Each used trait's members, kept for its `as` aliases.
  std::vector<std::pair<std::string_view, SymbolList>> traits;
  // Traits go before mixins, so a trait's member beats a mixin's of the same name. The insteadof
  // and alias rules apply to traits alone.
  for (const auto* sources : {&self->used_traits(), &self->mixins()}) {
    const bool are_traits = sources == &self->used_traits();
    for (const std::string& source : *sources) {
      SymbolList inner;
      MembersWithTraitsLocked(source, visited, inner);
      for (const SymbolPtr& m : inner) {
        if (are_traits && m->kind == SymbolKind::kMethod &&
            InsteadofExcludesTrait(*self, source, m->name))
          continue;
        if (seen.insert(Lower(m->name)).second) out.push_back(m);
      }
      // Keeps the full member list, methods excluded by insteadof included: a trait's log can lose
      // to another trait's and still be brought in through "B::log as write". The stored name is a
      // view into self, which lives to the end of the function.
      if (are_traits && !self->trait_aliases().empty())
        traits.emplace_back(source, std::move(inner));
    }
  }
  const auto find = [&](std::string_view trait, std::string_view method) -> SymbolPtr {
    for (const auto& [name, members] : traits) {
      // A rule that names no trait searches the traits in the order they are used and takes the
      // first match.
      if (!trait.empty() && !SameClassName(name, trait)) continue;
      for (const SymbolPtr& m : members)
        if (m->kind == SymbolKind::kMethod && base::EqualsAsciiFold(m->name, method)) return m;
    }
    return nullptr;
  };
  // Aliases come last, so one whose name is already taken by a member above is dropped.
  for (SymbolPtr& alias : TraitAliasMethods(*self, find))
    if (seen.insert(Lower(alias->name)).second) out.push_back(std::move(alias));
}

SymbolList SymbolIndex::MembersWithTraits(std::string_view owner) const {
  std::unordered_set<std::string> visited;
  SymbolList out;
  SymbolsReadLock lock(symbols_mu_);
  MembersWithTraitsLocked(owner, visited, out);
  return out;
}

SymbolList SymbolIndex::Ancestors(std::string_view name) const {
  SymbolList out;
  // The class itself counts as seen, so a cycle back to it ends the chain.
  std::unordered_set<std::string> seen{Lower(name)};
  SymbolsReadLock lock(symbols_mu_);
  SymbolPtr current = LookupLocked(name);
  // Follows the first extends entry at each step, so the result runs from the nearest parent
  // upwards. It stops at the first parent that is not indexed.
  while (current != nullptr && !current->extends().empty()) {
    const std::string& next = current->extends().front();
    if (!seen.insert(Lower(next)).second) break;
    current = LookupLocked(next);
    if (current == nullptr) break;
    out.push_back(current);
  }
  return out;
}

// Matches the parent name as the subtypes wrote it, so it also answers for a parent that is not
// indexed itself.
SymbolList SymbolIndex::DirectSubtypes(std::string_view name) const {
  SymbolsReadLock lock(symbols_mu_);
  return CopyBucket(subtypes_, Lower(name));
}

// Works breadth first: direct subtypes come out before theirs. A class is listed and queued once
// by its folded name, so shared parents give no duplicates and a cycle comes to an end.
SymbolList SymbolIndex::AllSubtypes(std::string_view name) const {
  SymbolList out;
  std::unordered_set<std::string> seen;
  std::deque<std::string> queue{std::string(name)};
  SymbolsReadLock lock(symbols_mu_);
  while (!queue.empty()) {
    std::string next = std::move(queue.front());
    queue.pop_front();
    auto it = subtypes_.find(Lower(next));
    if (it == subtypes_.end()) continue;
    for (const auto& [seq, s] : it->second) {
      if (!seen.insert(Lower(s->fqcn)).second) continue;
      out.push_back(s);
      queue.push_back(s->fqcn);
    }
  }
  return out;
}

MemberKeyParts SymbolIndex::SplitMemberKey(std::string_view key) {
  size_t at = key.rfind(kMemberSeparator);
  // Both sides must be non-empty: a key that begins or ends with the separator counts as not
  // found. The last separator is the one that splits.
  if (at == std::string_view::npos || at == 0 || at + kMemberSeparator.size() >= key.size()) {
    return {};
  }
  return {key.substr(0, at), key.substr(at + kMemberSeparator.size()), true};
}

// Searches upwards from owner, whose own method is not considered. Depth decides the order: a
// parent's method, then whatever that parent inherits or uses, then the next parent, with extended
// classes before interfaces. The owner's own traits come last and are not searched further up. The
// shared visited set ends cycles.
SymbolPtr SymbolIndex::InheritedSearchLocked(std::string_view owner, std::string_view method,
                                             std::unordered_set<std::string>& visited) const {
  if (!visited.insert(Lower(owner)).second) return nullptr;
  SymbolPtr cls = LookupLocked(owner);
  if (cls == nullptr) return nullptr;
  auto method_of = [&](const std::string& parent) -> SymbolPtr {
    SymbolPtr m = LookupLocked(parent + std::string(kMemberSeparator) + std::string(method));
    // A private method does not count as inherited, but it does not end the search either: the
    // caller goes on above that parent.
    if (m != nullptr && m->kind == SymbolKind::kMethod && m->visibility != Visibility::kPrivate) {
      return m;
    }
    return nullptr;
  };
  for (const auto* parents : {&cls->extends(), &cls->implements()}) {
    for (const std::string& parent : *parents) {
      if (parent.empty()) continue;
      if (SymbolPtr m = method_of(parent)) return m;
      if (SymbolPtr m = InheritedSearchLocked(parent, method, visited)) return m;
    }
  }
  for (const std::string& trait : cls->used_traits()) {
    if (trait.empty()) continue;
    if (SymbolPtr m = method_of(trait)) return m;
  }
  return nullptr;
}

SymbolPtr SymbolIndex::InheritedMethod(std::string_view method_key) const {
  std::string cache_key = Lower(method_key);
  {
    ReadLock lock(cache_mu_);
    auto it = inherited_cache_.find(cache_key);
    if (it != inherited_cache_.end()) return it->second;
  }
  MemberKeyParts parts = SplitMemberKey(method_key);
  if (!parts.found) return nullptr;
  // Read before the search, so a change in between shows. If it is 7 here and 8 at the store
  // below, the answer is returned but not cached.
  uint64_t version = version_.load();
  std::unordered_set<std::string> visited;
  SymbolPtr found;
  {
    SymbolsReadLock lock(symbols_mu_);
    found = InheritedSearchLocked(parts.owner, parts.member, visited);
  }
  WriteLock lock(cache_mu_);
  // Checked while holding cache_mu_. A change that raises the version just after this check must
  // still take the same lock in EmptyMethodCaches, and then clears the entry. A null answer is
  // stored too, which saves repeating a search that found nothing.
  if (version_.load() == version) {
    KeepBounded(inherited_cache_);
    inherited_cache_[cache_key] = found;
  }
  return found;
}

SymbolList SymbolIndex::OverridingMethods(std::string_view method_key) const {
  std::string cache_key = Lower(method_key);
  {
    ReadLock lock(cache_mu_);
    auto it = overrides_cache_.find(cache_key);
    if (it != overrides_cache_.end()) return it->second;
  }
  MemberKeyParts parts = SplitMemberKey(method_key);
  if (!parts.found) return {};
  uint64_t version = version_.load();
  SymbolList out;
  // Lookup, AllSubtypes and MembersOf each take and release the symbols lock, so it is not held
  // here. A change can fall between them; the version check at the end keeps such an answer out of
  // the cache.
  SymbolPtr self = Lookup(method_key);
  // A private method cannot be overridden, so its answer stays empty. A method that is not indexed
  // is still searched for among the subtypes.
  if (self == nullptr || self->visibility != Visibility::kPrivate) {
    std::string member_lower = Lower(parts.member);
    for (const SymbolPtr& sub : AllSubtypes(parts.owner)) {
      std::string key = sub->fqcn + std::string(kMemberSeparator) + std::string(parts.member);
      SymbolPtr m = Lookup(key);
      if (m != nullptr && m->kind == SymbolKind::kMethod) {
        out.push_back(m);
        continue;
      }
      // Lookup gives one Symbol for a key, and it may be something other than the method. The
      // subtype's own members are then scanned for a method with that name whose fqcn is built
      // from the subtype's; one is enough.
      for (const SymbolPtr& member : MembersOf(sub->fqcn)) {
        if (member->kind == SymbolKind::kMethod && member->name_lower == member_lower &&
            Lower(member->fqcn) ==
                Lower(sub->fqcn + std::string(kMemberSeparator) + member->name)) {
          out.push_back(member);
          break;
        }
      }
    }
  }
  WriteLock lock(cache_mu_);
  // The same guard as in InheritedMethod. Empty lists are stored as well, while a malformed key
  // returned earlier and is not.
  if (version_.load() == version) {
    KeepBounded(overrides_cache_);
    overrides_cache_[cache_key] = out;
  }
  return out;
}

}  // namespace phpq::symbols
