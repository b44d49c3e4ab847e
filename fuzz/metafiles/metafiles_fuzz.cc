// Any bytes as a meta file, an installed-packages file and a composer.json:
// extracting rules and reading package entries must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "metafiles/meta_sources.h"
#include "metafiles/read_meta_file.h"
#include "parsecache/parse_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
  auto parsed = phpq::parsecache::ParseText(std::move(text));
  phpq::metafiles::MetaRulesPtr rules =
      phpq::metafiles::ExtractMetaRules(parsed->root, parsed->errors);
  if (rules) {
    for (const auto& rule : rules->overrides) {
      for (const auto& [key, type] : rule.map) (void)type.TypeString();
    }
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& p : phpq::metafiles::ParseInstalledPackages(bytes)) (void)p.name.size();
  for (const auto& e : phpq::metafiles::ParsePackageMetaEntries(bytes)) {
    (void)phpq::metafiles::AppliesTo(e, "1.2.3");
  }
  return 0;
}
