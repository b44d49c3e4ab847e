#pragma once

// The prepareRename and rename requests in plain C++: the answer for a
// protocol position of a document, decided in one tree for both requests
// (import aliases, local variables, then every symbol the project-wide
// rename planning can take), and the edits as UTF-16 ranges per file. The
// session encodes an answer as the protocol's JSON.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::diagnostics {

// One replacement on one line; columns in UTF-16 code units.
struct RenameTextEdit {
  int64_t line = 0;
  int64_t start_character = 0;
  int64_t end_character = 0;
  std::string new_text;

  bool operator==(const RenameTextEdit&) const = default;
  auto operator<=>(const RenameTextEdit&) const = default;
};

struct RenameFileMove {
  std::string old_path;
  std::string new_path;

  bool operator==(const RenameFileMove&) const = default;
};

struct RenameAnswer {
  enum class Kind { kNull, kError, kPrepare, kEdit };
  Kind kind = Kind::kNull;
  // kError.
  int code = 0;
  std::string message;
  // kPrepare: the range on `line` and the text to offer.
  int64_t line = 0;
  int64_t start_character = 0;
  int64_t end_character = 0;
  std::string placeholder;
  // kEdit: per path (sorted), each path's edits sorted without duplicates;
  // a moved file makes the answer the ordered document-change form.
  std::map<std::string, std::vector<RenameTextEdit>> edits;
  std::vector<RenameFileMove> moves;
};

RenameAnswer PrepareRenameAt(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                             int64_t character);
RenameAnswer RenameAt(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                      int64_t character, std::string_view new_name);

// The symbol the name at `offset` stands for, or the text of why it is
// ambiguous (then no symbol).
struct RenameTarget {
  lookups::SymbolPtr symbol;
  std::string refusal;
};
RenameTarget ResolveRenameTarget(const lookups::Document& doc, int64_t line, int64_t offset);

// "prefix A; B": the candidates' declaration texts, unique and sorted.
std::string AmbiguousMemberMessage(const lookups::SymbolList& candidates);
std::string AmbiguousSymbolMessage(const lookups::SymbolList& candidates);

// The protocol range of the name around `offset` on its line: letters,
// digits, "_" and bytes from 0x80 (a "$" or a backslash ends it).
struct NameRange {
  int64_t line = 0;
  int64_t start_character = 0;
  int64_t end_character = 0;
};
NameRange NameRangeAt(std::string_view text, int64_t offset);

}  // namespace phpq::lsp::diagnostics
