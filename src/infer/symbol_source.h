#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "symbols/symbol.h"
#include "types/type.h"

namespace phpq::infer {

using symbols::SymbolPtr;

// Argument sets, literal overrides and return-type overrides of PhpStorm
// meta directives; the workspace offers them beside its symbols.
class MetaOverrideProvider {
 public:
  virtual ~MetaOverrideProvider() = default;
  // The type a directive gives a call of `key` (a lower-cased function name,
  // or "class::method") whose argument at `index` is the string `text`.
  virtual std::optional<types::Type> OverrideType(std::string_view key, int64_t index,
                                                  std::string_view text) const {
    (void)key;
    (void)index;
    (void)text;
    return std::nullopt;
  }
};

// The declarations type inference may ask about. Implementations must be safe
// for concurrent readers: one graph build asks from its own thread, and many
// builds may run at once.
class SymbolSource {
 public:
  // Every source made, copied or assigned to takes an id no other source had,
  // so what is cached under one never answers for another.
  SymbolSource() : id_(NextSourceId()) {}
  SymbolSource(const SymbolSource&) : id_(NextSourceId()) {}
  SymbolSource& operator=(const SymbolSource&) {
    id_ = NextSourceId();
    return *this;
  }
  virtual ~SymbolSource() = default;
  // The key of what caches keep for this source's symbols.
  virtual uint64_t SourceId() const { return id_; }
  virtual std::vector<SymbolPtr> All() const = 0;
  // Appends every symbol to list and returns it.
  virtual std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const = 0;
  // Classes, functions and constants by name, members by "Owner::name",
  // type aliases by their alias key; null when unknown.
  virtual SymbolPtr Lookup(std::string_view name) const = 0;
  virtual std::vector<SymbolPtr> LookupAll(std::string_view name) const = 0;
  // A class-like by the text after the last backslash of its name.
  virtual SymbolPtr LookupByShortName(std::string_view name) const = 0;
  // The class-likes that name `name` in their extends, implements or used
  // traits. This scans every symbol; indexes answer from their own lists.
  virtual std::vector<SymbolPtr> DirectSubtypes(std::string_view name) const;
  // The same object as a meta provider; null when it offers none.
  virtual const MetaOverrideProvider* AsMeta() const { return nullptr; }

 private:
  static uint64_t NextSourceId();
  uint64_t id_;
};

// A source for the length of one build: lookups pass through, and the list
// of all symbols is fetched once and kept until the build ends.
class SymbolLookup {
 public:
  explicit SymbolLookup(const SymbolSource* source) : source_(source) {}

  const SymbolSource* Source() const { return source_; }
  SymbolPtr Lookup(std::string_view name) const;
  std::vector<SymbolPtr> LookupAll(std::string_view name) const;
  SymbolPtr LookupByShortName(std::string_view name) const;
  const std::vector<SymbolPtr>& All();
  // Drops the kept list.
  void Release();

 private:
  const SymbolSource* source_;
  std::vector<SymbolPtr> all_;
  bool cached_ = false;
};

}  // namespace phpq::infer
