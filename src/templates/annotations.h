#pragma once

// Comment annotations of a template: "@var a, b: Type" gives variables a
// type, "@type Name<T> = Type" names a reusable type. Read from "{# #}"
// comments only; lines that do not match are skipped, nothing fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::templates {

struct TypeDeclaration {
  std::string Name = {};  // without "$"
  std::string Type = {};  // trimmed; may be empty
  int64_t Line = 0;       // 1-based, of the keyword
  std::string Label = {};
};

struct TypeAlias {
  std::string Name = {};
  std::vector<std::string> Params = {};
  std::string Type = {};  // trimmed, never empty
  int64_t Line = 0;       // 1-based, of the keyword
  std::string File = {};
  std::string Label = {};
};

std::vector<TypeDeclaration> ScanTypeDeclarations(std::string_view text);
std::vector<TypeAlias> ScanTypeAliases(std::string_view text, std::string_view path);

// Where the text of an annotation that starts at `start` of a comment body
// ends: at a line feed once its separator (":", or "=" not followed by "=")
// was seen at bracket depth 0 and the brackets are closed, when the next
// line starts with "@" or "//" or the body ends before one; else at the end
// of the body. The scans and the colouring share it.
size_t AnnotationTextEnd(std::string_view body, size_t start);

// Whether the body holds `keyword` at i (case-insensitively) followed by a
// blank or the end of the body.
bool AnnotationKeywordAt(std::string_view body, size_t i, std::string_view keyword);

// Letters, digits and "_", not starting with a digit.
bool IsAsciiIdentifier(std::string_view text);

// The first `sign` at depth 0 where "<", "[", "{" open and ">", "]", "}"
// close (never below 0); for "=", a "==" is stepped over whole. npos when
// none.
size_t FindAnnotationSeparator(std::string_view text, char sign);

}  // namespace phpq::templates
