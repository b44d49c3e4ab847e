#pragma once

// Formats a text with the PHP formatter core as the format tool does: line
// breaks normalised, parsed, printed, joined by the final pass.

#include <string>
#include <string_view>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/statement_list.h"
#include "parse_for_test.h"

namespace phpq::format::php {

struct CoreFormatted {
  bool parsed = false;  // false: syntax errors, nothing printed
  std::string text;
};

inline std::string NormalizedLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// With the given options and indentation unit, HTML formatting off.
inline CoreFormatted CoreFormatWith(std::string_view input, const FormatOptions& options,
                                    std::string_view indent_unit = "    ") {
  static const FormatSettings html_off = [] {
    FormatSettings s;
    s.HtmlEnabled = false;
    return s;
  }();
  const std::string text = NormalizedLineBreaks(input);
  auto parsed = test::ParseForTest(text);
  CoreFormatted out;
  if (!parsed->errors.empty()) return out;
  const std::string& source = *parsed->text;
  FormatState state = NewFormatState(source, std::string(indent_unit), options);
  state.Settings = &html_off;
  FormatRoot(state, source, parsed->root);
  out.text = FinalPass(state);
  out.parsed = true;
  return out;
}

// HTML formatting off unless `settings` says otherwise.
inline CoreFormatted CoreFormat(std::string_view input, const FormatSettings* settings = nullptr,
                                std::string_view max_blank_lines = "1") {
  static const FormatSettings html_off = [] {
    FormatSettings s;
    s.HtmlEnabled = false;
    return s;
  }();
  FormatOptions options;
  NormalizeFormatOptions(options);
  options.maxConsecutiveBlankLines = std::string(max_blank_lines);
  const std::string text = NormalizedLineBreaks(input);
  auto parsed = test::ParseForTest(text);
  CoreFormatted out;
  if (!parsed->errors.empty()) return out;
  const std::string& source = *parsed->text;
  FormatState state = NewFormatState(source, "    ", options);
  state.Settings = settings != nullptr ? settings : &html_off;
  FormatRoot(state, source, parsed->root);
  out.text = FinalPass(state);
  out.parsed = true;
  return out;
}

}  // namespace phpq::format::php
