// Any bytes as a meta file: extracting its rules must never crash or hang,
// whatever tree the parser makes of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
  return 0;
}
