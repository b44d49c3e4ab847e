#pragma once

#include <span>
#include <string_view>

#include "ast/node.h"
#include "base/error.h"
#include "lexer/parse_error.h"
#include "metafiles/meta_rules.h"

namespace phpq::metafiles {

// The rules of a parsed meta file: null when the file has no meta
// namespace. Never fails: whatever does not have a directive's shape is
// skipped, and a tree with syntax errors is still walked.
MetaRulesPtr ExtractMetaRules(const ast::Node* root, std::span<const lexer::ParseError> errors);

// Reads and parses one meta file; only a file that cannot be read fails.
base::Result<MetaRulesPtr> ReadMetaFile(std::string_view path);

}  // namespace phpq::metafiles
