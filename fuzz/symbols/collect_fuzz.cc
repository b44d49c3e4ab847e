// Any bytes as a PHP file: parsed (pooled or fresh, at a language level the
// first byte picks), then every declaration collected. The Symbols must be
// usable: keys and identity keys are computed for each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"

namespace {

constexpr int kVersions[] = {0, 56, 70, 74, 80, 81, 82, 83, 84, 85};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  phpq::parsecache::ParseOptions options;
  options.version = kVersions[data[0] % (sizeof(kVersions) / sizeof(kVersions[0]))];
  options.mode = (data[0] & 0x80) != 0 ? phpq::parsecache::ParseMode::kPooled
                                       : phpq::parsecache::ParseMode::kFresh;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto parsed = phpq::parsecache::ParseText(std::move(text), options);
  for (phpq::symbols::Symbol& s : phpq::symbols::CollectFileSymbols("/fuzz/a.php", parsed->root)) {
    (void)phpq::symbols::Share(std::move(s))->IdentityKey();
  }
  return 0;
}
