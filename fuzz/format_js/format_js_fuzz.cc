// Any bytes as a script, with islands at offsets taken from the input:
// tokenizing, printing and the whole formatter must not crash, and the token
// texts must give the script back with every island in its place.
//   byte 0: island count (low 3 bits) and printer switches (high bits)
//   byte 1: base indentation; then two bytes per island offset; the rest is
//   the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/js/js_format.h"
#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"

namespace {

using phpq::format::js::JsToken;
using phpq::format::js::KindRegion;

void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "format_js_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define CHECK(x) Check((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t count = data[0] & 7;
  const uint8_t switches = data[0] >> 3;
  const int64_t base = data[1] % 5;
  size_t pos = 2;
  std::vector<uint16_t> raw;
  for (size_t k = 0; k < count && pos + 1 < size; ++k, pos += 2) {
    raw.push_back(static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8)));
  }
  const std::string_view script(reinterpret_cast<const char*>(data) + pos, size - pos);
  std::vector<int64_t> offsets;
  std::vector<phpq::format::php::CodeRegion> regions;
  static const char* kTexts[] = {"<?php echo $a; ?>", "<?= $b ?>", "<?php if ($c): ?>",
                                 "<?php\n  foo();\n?>", ""};
  for (size_t k = 0; k < raw.size(); ++k) {
    // Some offsets lie beyond the end on purpose.
    offsets.push_back(static_cast<int64_t>(raw[k] % (script.size() + 3)));
    phpq::format::php::CodeRegion r;
    r.Text = kTexts[raw[k] % 5];
    r.NetDelta = static_cast<int64_t>(raw[k] % 3) - 1;
    r.PreDelta = r.NetDelta < 0 ? -1 : 0;
    r.BaseLevel = raw[k] % 4;
    regions.push_back(std::move(r));
  }
  std::sort(offsets.begin(), offsets.end());

  std::vector<JsToken> tokens;
  phpq::format::js::TokenizeJavaScript(script, regions, offsets, tokens);
  std::string texts, whole;
  size_t markers = 0;
  for (const JsToken& t : tokens) {
    texts += t.Text;
    if (t.Kind == KindRegion) {
      CHECK(t.Text.empty());
      CHECK(markers < regions.size() && t.RegionText() == regions[markers].Text);
      ++markers;
    }
  }
  CHECK(texts == script);
  CHECK(markers ==
        static_cast<size_t>(std::count_if(offsets.begin(), offsets.end(), [&](int64_t o) {
          return o <= static_cast<int64_t>(script.size());
        })));

  phpq::format::FormatSettings settings;
  settings.JsIndentSwitchCase = (switches & 1) != 0;
  settings.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces = (switches & 2) != 0;
  settings.JsInsertSpaceBeforeAndAfterBinaryOperators = (switches & 4) != 0;
  if (switches & 8) settings.JsInsertSpaceAfterCommaDelimiter = false;
  const phpq::format::js::JsPrintedScript printed =
      phpq::format::js::PrintJsTokensMarked(tokens, base, (switches & 16) ? "\t" : "  ", settings);
  CHECK(printed.text.empty() || printed.text.back() != '\n');
  const int64_t lines = std::count(printed.text.begin(), printed.text.end(), '\n') + 1;
  CHECK(std::is_sorted(printed.verbatim_lines.begin(), printed.verbatim_lines.end()));
  for (int64_t l : printed.verbatim_lines) CHECK(l >= 0 && l < lines);

  settings.JsPlaceOpenBraceOnNewLineForFunctions = (switches & 1) != 0;
  settings.JsPlaceOpenBraceOnNewLineForControlBlocks = (switches & 2) != 0;
  settings.JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces = (switches & 4) != 0;
  const auto [text, ok] = phpq::format::FormatJavaScript(
      script, base, (switches & 16) ? "\t" : "  ", settings, regions, offsets);
  CHECK(ok);
  CHECK(!script.empty() || markers > 0 || text.empty());  // islands alone are kept
  return 0;
}
