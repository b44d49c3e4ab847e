#pragma once

// The work of the five formatting requests, on plain inputs: the document's
// text and path, its settings and PHP version in; text edits and the
// warning to show out. The protocol handlers decode, build the settings,
// call these and answer.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/minimal_edits.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::formatting {

// A protocol place: line from 0, character in UTF-16 units.
struct Place {
  int64_t line = 0;
  int64_t character = 0;
  bool operator==(const Place&) const = default;
};

struct Edit {
  Place start;
  Place end;
  std::string new_text;
  bool operator==(const Edit&) const = default;
};

struct Answer {
  std::vector<Edit> edits;
  // Shown to the user as a warning when not empty.
  std::string warning;
  // The request's stop came: answer nothing.
  bool cancelled = false;
};

// What every request formats.
struct Document {
  std::string_view text;
  std::string_view path;
  int version = 0;  // handed to the parser
  const format::FormatSettings* settings = nullptr;
  const format::FormatOptions* layout = nullptr;
  const std::stop_token* stop = nullptr;
};

// "textDocument/formatting": one replacement of the whole text, none when
// nothing changes; syntax errors and PHP code the parse did not see give a
// warning and no edits.
Answer FormatDocument(const Document& doc);
// "textDocument/rangeFormatting": the line edits inside the range; a range
// over the whole text formats the document; formatting that would change a
// line outside the range answers nothing.
Answer FormatRange(const Document& doc, Place start, Place end);
// "textDocument/onTypeFormatting": the one edit over the changed lines of
// the whole document; nothing (and no warning) with syntax errors.
Answer FormatOnType(const Document& doc);
// "phpQuenrix/htmlFormatting": as a document, without the PHP-code check.
Answer FormatHtml(const Document& doc);
// "phpQuenrix/htmlRangeFormatting": the line edits of the range (whole
// text: FormatHtml); nothing with syntax errors, never a warning.
Answer FormatHtmlRange(const Document& doc, Place start, Place end);

// The HTML request's blocks laid over the settings (html, js, css, in this
// order; listed names add to the configured ones), and the Tessary
// template kind for its language. False when `html` says enable false: the
// request answers nothing.
struct HtmlRequestBlocks {
  std::optional<format::HtmlFormatOptions> html;
  std::optional<format::JsFormatOptions> js;
  std::optional<format::CssFormatOptions> css;
  std::string language_id;
};
bool ApplyHtmlRequest(format::FormatSettings& settings, const HtmlRequestBlocks& blocks);

// The pieces, exposed for tests and tools.
// One edit from the start to the end of the old text; none when the texts
// are equal, or when the new text is empty and the old one holds PHP.
std::vector<Edit> WholeDocumentEdit(std::string_view old_text, std::string_view new_text);
std::vector<Edit> ToEdits(const std::vector<format::php::FormatEdit>& edits,
                          std::string_view old_text);
// The warning for syntax errors; empty for none.
std::string FormatErrorsMessage(std::string_view path,
                                const std::vector<parsecache::SyntaxError>& errors);
std::string NotFormattedMessage(std::string_view path, std::string_view reason);
// The PHP blocks of a text: [start, end) after each opening marker to the
// next closing tag.
std::vector<std::pair<size_t, size_t>> FindPhpBlocks(std::string_view text);
bool BlocksLookLikePhp(std::string_view text, const std::vector<std::pair<size_t, size_t>>& blocks);
// Whether the text shows PHP code a parse that `holds_code` describes did
// not see.
bool PhpCodeNotParsed(std::string_view text, bool holds_code);
// The byte offset of a protocol place (a line past the end: the length).
int64_t OffsetOf(std::string_view text, Place place);

}  // namespace phpq::lsp::formatting
