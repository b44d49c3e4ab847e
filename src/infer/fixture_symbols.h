#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "infer/symbol_source.h"

namespace phpq::infer {

// A SymbolSource read from a declarative file for tests and tools: JSON
// lines, one Symbol per line, keyed by the stored field names of Symbol,
// `kind` as its number. Blank lines and lines starting with "#" are skipped.
class FixtureSymbols final : public SymbolSource {
 public:
  static base::Result<FixtureSymbols> FromText(std::string_view text);
  static base::Result<FixtureSymbols> Load(const std::string& path);

  void Add(symbols::Symbol symbol);

  std::vector<SymbolPtr> All() const override { return all_; }
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override;
  SymbolPtr Lookup(std::string_view name) const override;
  std::vector<SymbolPtr> LookupAll(std::string_view name) const override;
  SymbolPtr LookupByShortName(std::string_view name) const override;

 private:
  std::vector<SymbolPtr> all_;
  std::unordered_map<std::string, std::vector<SymbolPtr>> by_key_;
  std::unordered_map<std::string, std::vector<SymbolPtr>> by_short_name_;
};

}  // namespace phpq::infer
