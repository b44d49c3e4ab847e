#pragma once

// Completion inside doc comments: where on a tag line the cursor stands,
// and the tag names, the types (built-in names and the project's
// class-likes) and the parameter names offered there.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::completion {

enum DocTagContextKind : int {
  kNoDocTag = 0,
  kDocTagName = 1,      // text: what follows "@"
  kDocTagType = 2,      // text: the last segment of the type, without "?"
  kDocTagVariable = 3,  // text: the name typed, without "$"
};

std::pair<int, std::string> DocTagContext(std::string_view text, int64_t offset);

std::vector<CompletionItem> TagNameItems(std::string_view prefix);
// `project` may be null: the built-in type names only.
std::vector<CompletionItem> DocTypeItems(const lookups::Project* project, std::string_view uri,
                                         const std::string& path, std::string_view prefix,
                                         bool label_details, int64_t offset);
// The parameters of the function or method below the doc comment.
std::vector<CompletionItem> ParamNameItems(const ast::Node* root, int64_t offset,
                                           std::string_view prefix);

struct QualifiedParts {
  std::string namespace_part;
  std::string last;
  bool qualified = false;
  bool leading_backslash = false;
  bool operator==(const QualifiedParts&) const = default;
};
QualifiedParts SplitQualifiedName(std::string_view name);

}  // namespace phpq::lsp::completion
