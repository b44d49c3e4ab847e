#pragma once

// A diagnostic of a document as the feature libraries make it: lines and
// UTF-16 characters from 0, in plain C++; the session turns it into the
// protocol's record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "lexer/parse_error.h"

namespace phpq::lsp::diagnostics {

// The source every diagnostic of the server names.
inline constexpr std::string_view kDiagnosticSource = "PHQ+";

struct DocumentPosition {
  int64_t line = 0;
  int64_t character = 0;
  bool operator==(const DocumentPosition&) const = default;
};

struct DocumentDiagnostic {
  DocumentPosition start;
  DocumentPosition end;
  int64_t severity = 1;  // 1 error, 2 warning, 3 information, 4 hint
  std::string code;      // none when empty
  std::string source;
  std::string message;
  std::vector<int64_t> tags;
  bool operator==(const DocumentDiagnostic&) const = default;
};

// A diagnostic with only the range of a position: lines from 0 (never
// below), characters in UTF-16 units of `text`; a range that does not end
// after its start, or no position, is widened to one character.
DocumentDiagnostic PositionedDiagnostic(const std::optional<base::Position>& position,
                                        std::string_view text);

// One parser error as an error diagnostic without a code: lines from 0
// (never below), characters in UTF-16 units of `text`; a range that does
// not end after its start is widened to one character.
DocumentDiagnostic SyntaxErrorDiagnostic(const lexer::ParseError& error, std::string_view text);
std::vector<DocumentDiagnostic> SyntaxErrorDiagnostics(const std::vector<lexer::ParseError>& errors,
                                                       std::string_view text);

}  // namespace phpq::lsp::diagnostics
