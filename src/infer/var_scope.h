#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "infer/same_text.h"
#include "types/type.h"

namespace phpq::infer {

using types::Type;

// Names to types in the order the names were first set; names compare
// ignoring case and keep the spelling of their first entry. Scopes are
// forked and merged at every branch, so a small map is its entry list alone,
// searched in order; a hash index joins it from kIndexedFrom entries: a
// table of entry numbers, so that a fork copies it as plain integers. The
// names' bytes lie end to end in one buffer of the map, so a fork copies
// them at once instead of a string for each.
class TypeMap {
 public:
  struct Entry {
    std::string_view name;  // in the map's own buffer, valid until it changes
    Type type;
    uint32_t key = 0;  // its first and last letter, see Probe
  };

  TypeMap() = default;
  TypeMap(const TypeMap& other);
  TypeMap& operator=(const TypeMap& other);
  // A moved buffer keeps its address, and the names with it.
  TypeMap(TypeMap&&) noexcept = default;
  TypeMap& operator=(TypeMap&&) noexcept = default;
  ~TypeMap() = default;
  static constexpr size_t kIndexedFrom = 16;

  // A name made ready for searches: its key (its first and last byte,
  // lowered, when both are ASCII, which entries of another key cannot
  // match), and its folded hash once an indexed map asks for it, so that a
  // lookup through a chain of maps works them out once. Views the name.
  class Probe {
   public:
    explicit Probe(std::string_view name);
    std::string_view Name() const { return name_; }
    uint32_t Key() const { return key_; }
    uint64_t Hash() const;

   private:
    std::string_view name_;
    uint32_t key_;
    mutable bool hashed_ = false;
    mutable uint64_t hash_ = 0;
  };

  int64_t Len() const { return static_cast<int64_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const std::vector<Entry>& Entries() const { return entries_; }
  const Type* Get(std::string_view name) const { return Get(Probe(name)); }
  const Type* Get(const Probe& probe) const;
  // Get for writing, trying entry `at` first: forks of one scope keep their
  // common names at the same places. Names are unique without regard to
  // case, so equal bytes settle it.
  Type* GetAt(std::string_view name, size_t at) {
    if (at < entries_.size() && SameText(entries_[at].name, name)) return &entries_[at].type;
    return GetElsewhere(name);
  }
  void Set(std::string_view name, Type type);
  void Clear();

 private:
  int32_t Find(const Probe& probe) const;
  Type* GetElsewhere(std::string_view name);
  // Puts entry i, whose folded name hashes to `hash`, into its slot of the
  // index.
  void IndexEntry(size_t i, uint64_t hash);
  // An index of `length` slots (a power of two) over every entry.
  void Reindex(size_t length);
  // The name's bytes at the end of names_; the view is valid until the next
  // change of the map.
  std::string_view KeepName(std::string_view name);
  // The entries' names point from the buffer at `from` into names_, which
  // holds the same bytes at the same places.
  void PointNamesInto(const char* from);

  // Open addressing by the folded name's hash, -1 for a free slot; empty
  // below kIndexedFrom entries.
  std::vector<int32_t> slots_;
  std::vector<Entry> entries_;
  std::vector<char> names_;  // the bytes of every entry's name
};

struct VarScopeReleaser {
  void operator()(class VarScope* scope) const;
};
// A pooled scope that goes back to the pool when the lease ends.
using VarScopeLease = std::unique_ptr<VarScope, VarScopeReleaser>;

// Variables of one scope of the walk, chained to the enclosing scope. Names
// are stored without `$`; a leading `$` given by a caller is removed. Not
// shared between threads.
class VarScope {
 public:
  struct Found {
    Type type;  // the unknown value when not found
    bool found = false;
  };

  VarScope* Parent() const { return parent_; }
  const TypeMap& Vars() const { return vars_; }
  // Null or empty while nothing was written.
  const TypeMap* NarrowedProps() const { return narrowed_.get(); }
  const TypeMap* AssignedProps() const { return assigned_.get(); }
  const TypeMap* RefVars() const { return refs_.get(); }

  void SetVar(std::string_view name, Type type);
  Found Get(std::string_view name) const;
  void MarkRef(std::string_view name);
  bool IsRef(std::string_view name) const;
  void SetNarrowedProp(std::string_view key, Type type);
  Found GetNarrowedProp(std::string_view key) const;
  void SetAssignedProp(std::string_view key, Type type);
  Found GetAssignedProp(std::string_view key) const;
  // Drops the narrowed properties (several branches met).
  void ClearNarrowedProps();
  // This scope or an enclosing one holds a narrowed or assigned property.
  bool HasPropertyFacts() const;

  // A scope with the same parent and copies of every map.
  VarScopeLease ForkScope() const;
  // The branch's variables and assigned properties merged in; differing
  // types become unions.
  void MergeScope(const VarScope& branch);
  // Takes over the other scope's maps.
  void ReplaceScope(const VarScope& other);
  // Trades maps with the other scope: ReplaceScope without the copy, for a
  // branch that is dropped afterwards (it is left with this scope's maps).
  void SwapScope(VarScope& other);

 private:
  friend VarScopeLease NewVarScope(VarScope* parent);
  friend void ReleaseVarScope(VarScope* scope);

  void Reset();

  VarScope* parent_ = nullptr;
  TypeMap vars_;
  std::unique_ptr<TypeMap> narrowed_;
  std::unique_ptr<TypeMap> assigned_;
  std::unique_ptr<TypeMap> refs_;  // the types are unused
};

// A scope from this thread's pool, empty, with the given parent.
VarScopeLease NewVarScope(VarScope* parent);
// Back to the pool (null ignored); a scope with a map of more than
// kMaxPooledVars entries is freed instead.
void ReleaseVarScope(VarScope* scope);
inline constexpr int64_t kMaxPooledVars = 16384;

// The number of scopes this thread's pool keeps, for tests.
size_t PooledVarScopes();

}  // namespace phpq::infer
