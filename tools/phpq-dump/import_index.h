#pragma once

// The symbol index the import commands pass to the import editing: the
// class-likes, functions and constants declared in a set of files.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/organize_imports.h"
#include "symbols/shorten_names.h"

namespace phpq::tools {

class ImportIndex : public symbols::NamespaceSymbolLookup, public symbols::ImportCandidateLookup {
 public:
  // Files every PHP file under dir; false after a message when it cannot.
  bool AddDirectory(const std::string& dir, int version);
  void AddFile(const std::string& path, std::string text, int version);

  std::vector<symbols::SymbolPtr> LookupInNamespace(std::string_view namespace_name,
                                                    std::string_view short_name) const override;
  symbols::SymbolPtr Lookup(std::string_view fqcn) const override;
  std::vector<symbols::SymbolPtr> ShortNameCandidates(std::string_view short_name) const override;

 private:
  std::map<std::pair<std::string, std::string>, std::vector<symbols::SymbolPtr>> by_namespace_;
  std::map<std::string, std::vector<symbols::SymbolPtr>> by_short_name_;
  std::map<std::string, symbols::SymbolPtr> by_fqcn_;  // the first declaration wins
};

// {"start_line":…,"start_character":…,"end_line":…,"end_character":…,"new_text":…}
std::string EditJson(const symbols::LineEdit& edit);

}  // namespace phpq::tools
