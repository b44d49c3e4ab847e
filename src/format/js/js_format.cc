#include "format/js/js_format.h"

#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "format/js/js_lines.h"
#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"

namespace phpq::format {
namespace {

void AppendFlag(std::string& out, const std::optional<bool>& v) {
  out += !v.has_value() ? "unset" : *v ? "true" : "false";
}

// One line: the content, the level, the unit, the JavaScript settings, the
// regions and the offsets.
void Trace(std::string_view content, int64_t level, std::string_view unit,
           const FormatSettings& settings, std::span<const php::CodeRegion> regions,
           std::span<const int64_t> offsets) {
  std::string line = "FormatJavaScript: content=";
  base::AppendQuotedText(line, content);
  line += " level=" + std::to_string(level) + " unit=";
  base::AppendQuotedText(line, unit);
  line += " settings={enable=";
  line += settings.JsEnabled ? "true" : "false";
#define PHPQ_X(key, field) \
  line += " " #key "=";    \
  AppendFlag(line, settings.field);
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  line += "} regions=[";
  for (size_t i = 0; i < regions.size(); ++i) {
    const php::CodeRegion& r = regions[i];
    if (i > 0) line += ',';
    line += "{text=";
    base::AppendQuotedText(line, r.Text);
    line += " pre=" + std::to_string(r.PreDelta) + " net=" + std::to_string(r.NetDelta) +
            " base=" + std::to_string(r.BaseLevel) + "}";
  }
  line += "] offsets=[";
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(offsets[i]);
  }
  line += "]\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

namespace js {

TypedPool<JsToken>& JsTokenListPool() {
  static auto* pool = NewTypedPool<JsToken>(128).release();
  return *pool;
}

}  // namespace js

std::pair<std::string, bool> FormatJavaScript(std::string_view content, int64_t level,
                                              std::string_view indent_unit,
                                              const FormatSettings& settings,
                                              std::span<const php::CodeRegion> regions,
                                              std::span<const int64_t> offsets) {
  // Empty content may still hold islands, which must come back.
  if (content.empty() && regions.empty()) return {std::string(), true};
  if (FormatterDebug()) Trace(content, level, indent_unit, settings, regions, offsets);
  auto tokens = js::JsTokenListPool().Take();
  // Room for one token in four bytes up front, about what scripts hold:
  // growing a big script's list step by step copies it several times over.
  tokens->reserve(content.size() / 4 + regions.size() + 16);
  js::TokenizeJavaScript(content, regions, offsets, *tokens);
  js::JsPrintedScript printed = js::PrintJsTokensMarked(*tokens, level, indent_unit, settings);
  // The brace pass, then the continuation pass, on one copy of the lines.
  js::RunLinePasses(printed.text, indent_unit, settings, printed.verbatim_lines);
  return {std::move(printed.text), true};
}

}  // namespace phpq::format
