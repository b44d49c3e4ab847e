#pragma once

// The `formatting` section of the server configuration, as decoded.

#include <array>
#include <boost/json/value.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "format/formatconfig/format_options.h"

namespace phpq::format {

using AlignKeyValues = std::array<std::optional<bool>, 8>;  // kAlignKeys order

// A `layout` block as given: unset keys stay empty (0, false, absent).
struct LayoutBlock {
  FormatOptions keys;
  // Whether any key would replace a default (ToFormatterLayout).
  bool HasAnyKey() const;
};

struct FolderFormattingBlock {
  LayoutBlock layout;
  std::optional<HtmlFormatOptions> html;
  std::optional<JsFormatOptions> js;
  std::optional<CssFormatOptions> css;
  AlignKeyValues align;
};

struct FormattingConfig {
  std::optional<std::string> eol;
  std::optional<bool> insertFinalNewline;
  std::optional<bool> trimTrailingWhitespace;
  std::optional<LayoutBlock> layout;
  std::optional<HtmlFormatOptions> html;
  std::optional<JsFormatOptions> js;
  std::optional<CssFormatOptions> css;
  AlignKeyValues align;
  // Folder path as configured → its block.
  std::map<std::string, FolderFormattingBlock> formattingByWorkspaceFolder;
};

// Decodes the section; null values count as absent. A value of the wrong
// type fails with the key's path, like any undecodable configuration.
base::Result<FormattingConfig> DecodeFormattingConfig(const boost::json::value& section);
base::Result<FormattingConfig> ParseFormattingConfig(std::string_view json_text);

// The server defaults with the block laid over them: a non-empty string, a
// positive maxInlineWidth, a true boolean or a present indentSwitchCase
// replaces the default (so a boolean can only switch its option on).
FormatOptions ToFormatterLayout(const LayoutBlock& block);

// The JSON of a layout record: its 35 keys in declaration order.
boost::json::object FormatOptionsToJson(const FormatOptions& options);

}  // namespace phpq::format
