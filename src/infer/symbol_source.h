#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "symbols/symbol.h"

namespace phpq::infer {

using symbols::SymbolPtr;

// Argument sets, literal overrides and return-type overrides of PhpStorm
// meta directives; the workspace offers them beside its symbols.
class MetaOverrideProvider {
 public:
  virtual ~MetaOverrideProvider() = default;
};

// The declarations type inference may ask about. Implementations must be safe
// for concurrent readers: one graph build asks from its own thread, and many
// builds may run at once.
class SymbolSource {
 public:
  virtual ~SymbolSource() = default;
  virtual std::vector<SymbolPtr> All() const = 0;
  // Appends every symbol to list and returns it.
  virtual std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const = 0;
  // Classes, functions and constants by name, members by "Owner::name",
  // type aliases by their alias key; null when unknown.
  virtual SymbolPtr Lookup(std::string_view name) const = 0;
  virtual std::vector<SymbolPtr> LookupAll(std::string_view name) const = 0;
  // A class-like by the text after the last backslash of its name.
  virtual SymbolPtr LookupByShortName(std::string_view name) const = 0;
  // The same object as a meta provider; null when it offers none.
  virtual const MetaOverrideProvider* AsMeta() const { return nullptr; }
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
