#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::workspace {

// One PHP language feature and the language level (major * 10 + minor) that
// introduced it. The two trailing numbers are kept for the table's shape and
// are never read.
struct LanguageFeature {
  std::string_view FeatureKey;
  std::string_view Title;
  int MinVersion = 0;
  int Reserved1 = 0;
  int Reserved2 = 0;
};

// Every feature the scan knows, in table order.
extern const std::array<LanguageFeature, 44> kFeatureTable;

// The row of `key`, or null.
const LanguageFeature* FindFeature(std::string_view key);

// One use of a feature newer than the configured level.
struct VersionReport {
  std::optional<lexer::Position> Pos;  // none when the construct has no position
  std::string Message;
  int Severity = 1;
  std::string_view Feature;
};

// Every use of a feature that `level` does not have, in walk order. The
// walk keeps its own stack, so deep trees cannot exhaust the thread's.
std::vector<VersionReport> ScanLanguageLevel(int level, const ast::Node* root);

}  // namespace phpq::workspace
