#pragma once

// The "CF" code-style rules: the scan lists the findings of a file, the
// fixer gives the one edit that rewrites one finding. Both read the tree and
// the file's bytes only; replacement text is always cut from the bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "base/position.h"

namespace phpq::infer::codestyle {

struct StyleFinding {
  std::optional<base::Position> Pos;  // none when the node has no position
  std::string Code;
  std::string Message;
  // The fix can change what the code does for some values: a fix-all must
  // not apply it.
  bool Risky = false;
};

struct StyleEdit {
  base::Position Pos;   // the byte range replaced
  std::string NewText;  // empty: deletion
  bool Risky = false;
};

std::vector<StyleFinding> RunStyleScan(std::string_view version_text, std::string_view source,
                                       const ast::Node* root);
// The edit for the finding of `code` at the target range, if any.
std::optional<StyleEdit> RunStyleFix(std::string_view source, std::string_view code,
                                     const base::Position& target, const ast::Node* root);

// 7.4 → 74, 8.1.2 → 81, "8." → 80; 0 for what cannot be read.
int VersionNumber(std::string_view text);
bool VersionAtLeast(std::string_view text, int major, int minor);

// The editor's title of the fix of a finding.
std::string StyleFixTitle(std::string_view code, std::string_view message);

}  // namespace phpq::infer::codestyle
