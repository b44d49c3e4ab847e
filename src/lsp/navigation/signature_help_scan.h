#pragma once

// The parts of signature help that need no project: the innermost call of a
// syntax tree around an offset with the argument the offset is in, the
// textual backwards scan for half-typed code, the active parameter, and the
// signature's label.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "lsp/records.h"
#include "symbols/symbol.h"

namespace phpq::lsp::navigation {

// The name the text stage gives a constructor.
inline constexpr std::string_view kConstructorName = "__construct";

// What the text stage found before the cursor.
enum class CallKind { kFunction = 1, kMethod = 2, kStatic = 3, kNew = 4 };

struct CallContext {
  CallKind kind = CallKind::kFunction;
  std::string name;           // the callee; kConstructorName for kNew
  int64_t name_start = -1;    // where the callee name begins
  std::string class_text;     // kStatic: before "::"; kNew: the class as written
  int64_t arrow = -1;         // kMethod: the "-" of "->"
  int64_t receiver_end = -1;  // kMethod: the receiver's last byte
  std::string receiver;       // kMethod: as written, may be empty
  int64_t paren = -1;
  int64_t commas = 0;
};

struct OpenParen {
  int64_t paren = -1;
  int64_t commas = 0;
};

// The unmatched "(" before the offset, with the commas between it and the
// offset outside nested brackets; strings and comments are not recognised.
std::optional<OpenParen> FindOpenParen(std::string_view text, int64_t offset);
std::optional<CallContext> ScanCallContext(std::string_view text, int64_t offset);

struct CallAt {
  const ast::Node* call = nullptr;  // a function, method, static call or new
  int64_t argument = 0;
};
// The innermost call whose parentheses hold the offset (after the open
// one's start, up to the close one's end).
std::optional<CallAt> FindCallAt(const ast::Node* root, int64_t offset);

// The argument index clamped to the parameters: the last one for every
// argument beyond it, 0 without parameters.
int64_t ActiveParameter(int64_t argument, size_t parameter_count);

std::string ParameterLabel(const symbols::ParamInfo& param);
// The label with its owner or namespace, the parameters' labels and the
// Markdown of `doc` (left out when it is empty).
SignatureInformation SignatureInformationOf(const symbols::Symbol& symbol, std::string_view doc);

}  // namespace phpq::lsp::navigation
