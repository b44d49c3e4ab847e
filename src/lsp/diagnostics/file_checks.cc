/*
 * Scans a document's raw bytes for "<?php" tags that PHP would not accept, and turns a file's
 * record of dynamic includes into reports. The tag check walks the text once with a small state
 * machine, so a tag inside code, a string or a comment gives no report. The include check takes
 * its places from the record and uses the text for the columns. Both work out the range first, ask
 * the settings for the severity on that line, drop the report when it is off, and append the rest
 * to the caller's list.
 */
#include "lsp/diagnostics/file_checks.h"

#include <algorithm>
#include <string>

#include "base/line_table.h"

namespace phpq::lsp::diagnostics {
namespace {

constexpr int64_t kTagLength = 5;  // "<?php"

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Changes A to Z alone, whatever the locale, so the bytes of multibyte characters pass through as
// they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "<?php" in any letter case at `i`; five bytes are there.
bool PhpTagAt(std::string_view text, int64_t i) {
  return text[i] == '<' && text[i + 1] == '?' && Lower(text[i + 2]) == 'p' &&
         Lower(text[i + 3]) == 'h' && Lower(text[i + 4]) == 'p';
}

bool StartsAfterBom(std::string_view text, int64_t i) {
  return i == 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}

DocumentPosition PositionAt(std::string_view text, int64_t offset) {
  // An offset outside the text is pulled to its start or end before the line table is asked.
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  return {base::LineIndexAt(text, offset), base::Utf16ColumnAt(text, offset)};
}

// Strict: a range that ends where it starts does not count, and the callers then widen it to one
// character.
bool After(const DocumentPosition& end, const DocumentPosition& start) {
  return end.line > start.line || (end.line == start.line && end.character > start.character);
}

}  // namespace

int ValidOpenTagLength(std::string_view text, int64_t i) {
  const auto size = static_cast<int64_t>(text.size());
  if (i < 0 || i + 1 >= size || text[i] != '<' || text[i + 1] != '?') return 0;
  if (i + 2 < size && text[i + 2] == '=') return 3;
  // The length test has to come first, since PhpTagAt reads five bytes unchecked.
  if (size - i < kTagLength || !PhpTagAt(text, i)) return 0;
  if (i + kTagLength == size) return static_cast<int>(kTagLength);
  return IsTagBlank(text[i + kTagLength]) ? static_cast<int>(kTagLength) : 0;
}

void CheckOpenTags(std::string_view text, const inspect::InspectionSettings* config,
                   std::vector<DocumentDiagnostic>* out) {
  const auto size = static_cast<int64_t>(text.size());
  if (out == nullptr || size < kTagLength) return;
  enum class State { kHtml, kCode, kDouble, kSingle, kLine, kBlock };
  State state = State::kHtml;
  int reports = 0;
  for (int64_t i = 0; i < size; ++i) {
    const char c = text[i];
    // At the last byte this is a zero, so the two-byte tests below fail there instead of reading
    // past the end.
    const char next = i + 1 < size ? text[i + 1] : '\0';
    switch (state) {
      case State::kHtml: {
        if (const int n = ValidOpenTagLength(text, i); n > 0) {
          state = State::kCode;
          // The loop adds one more, so the scan goes on right after the tag: for "<?php" at 0, i
          // becomes 4 and then 5.
          i += n - 1;
          break;
        }
        if (size - i < kTagLength || !PhpTagAt(text, i)) break;
        // "a<?phpx" is left alone, while "?><?phpx" is reported because a ">" stands before the
        // tag.
        if (i > 0 && !StartsAfterBom(text, i) && !IsTagBlank(text[i - 1]) && text[i - 1] != '>') {
          break;
        }
        DocumentDiagnostic d;
        d.start = PositionAt(text, i);
        d.end = PositionAt(text, i + kTagLength);
        if (!After(d.end, d.start)) d.end = {d.start.line, d.start.character + 1};
        const int32_t line = static_cast<int32_t>(d.start.line + 1);
        d.severity = inspect::EffectiveSeverity(config, 2, kInvalidOpenTagCode, 0, line);
        // This leaves the switch, not the loop: the scan goes on, and a silenced tag does not
        // count towards the report limit.
        if (d.severity == inspect::kSeverityOff) break;
        d.code = std::string(kInvalidOpenTagCode);
        d.source = std::string(kDiagnosticSource);
        d.message = std::string(kInvalidOpenTagMessage);
        out->push_back(std::move(d));
        if (++reports == kMaxOpenTagReports) return;
        break;
      }
      case State::kCode:
        if (c == '"') {
          state = State::kDouble;
        } else if (c == '\'') {
          state = State::kSingle;
        } else if (c == '#') {
          state = State::kLine;
        } else if (c == '/' && next == '*') {
          state = State::kBlock;
          ++i;
        } else if (c == '/' && next == '/') {
          state = State::kLine;
          ++i;
        } else if (c == '?' && next == '>') {
          state = State::kHtml;
          ++i;
        }
        break;
      case State::kDouble:
      case State::kSingle:
        // The byte after a backslash is skipped with it, so an escaped quote does not end the
        // string.
        if (c == '\\' && i + 1 < size) {
          ++i;
        } else if (c == (state == State::kDouble ? '"' : '\'')) {
          state = State::kCode;
        }
        break;
      case State::kLine:
        // As in PHP, "?>" ends a one-line comment and the code with it.
        if (c == '\n' || c == '\r') {
          state = State::kCode;
        } else if (c == '?' && next == '>') {
          state = State::kHtml;
          ++i;
        }
        break;
      case State::kBlock:
        if (c == '*' && next == '/') {
          state = State::kCode;
          ++i;
        }
        break;
    }
  }
}

void CheckDynamicIncludes(const includes::IncludeInfo* record, std::string_view text,
                          const IncludeResolver& resolver,
                          const inspect::InspectionSettings* config,
                          std::vector<DocumentDiagnostic>* out) {
  if (record == nullptr || out == nullptr) return;
  for (const includes::UnresolvedInclude& entry : record->dynamic) {
    if (resolver && entry.pos && resolver(entry.pos->StartPos)) continue;
    DocumentDiagnostic d;
    int32_t line = 0;
    if (entry.pos) {
      const base::Position& p = *entry.pos;
      line = p.StartLine;
      // The record counts lines from one, the diagnostic from zero; a line of 0 stays 0 instead of
      // becoming -1.
      d.start = {std::max<int64_t>(p.StartLine - 1, 0), PositionAt(text, p.StartPos).character};
      d.end = {std::max<int64_t>(p.EndLine - 1, 0), PositionAt(text, p.EndPos).character};
      if (!After(d.end, d.start)) d.end = {d.start.line, d.start.character + 1};
    }
    d.severity = inspect::EffectiveSeverity(config, 3, kDynamicIncludeCode, 4, line);
    if (d.severity == inspect::kSeverityOff) continue;
    d.code = std::string(kDynamicIncludeCode);
    d.source = std::string(kDiagnosticSource);
    d.message = entry.reason.empty() ? std::string(kDynamicIncludeDefaultMessage) : entry.reason;
    out->push_back(std::move(d));
  }
}

}  // namespace phpq::lsp::diagnostics
