#pragma once

// "textDocument/completion" over PHP documents: the cursor contexts tested
// in a fixed order, the first that applies deciding the answer: inline
// HTML, the generated doc block after "/**", doc-comment tags and types,
// the open tag, variables, array-shape keys, keyword contexts, members
// after an access operator, and names.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::completion {

// The doc-block item's fixed texts.
inline constexpr std::string_view kDocBlockLabel = "/** PHPDoc Block */";
inline constexpr std::string_view kDocBlockSortText = "00000_phpdoc";

// The cursor context that decided an answer, for tests and logs.
enum class CompletionSource {
  kNone,  // no project or text: the empty list
  kInlineHtml,
  kDocBlock,
  kDocTag,
  kOpenTag,
  kVariables,
  kShapeKeys,
  kNamespaceDeclaration,
  kClassNameFromFile,
  kKeywordContext,
  kNoWord,
  kMembers,
  kNames,
};

struct CompletionAnswer {
  CompletionList list;  // the empty list: not incomplete, no items
  bool cancelled = false;
  CompletionSource source = CompletionSource::kNone;
};

// The list at a protocol position of the document at `path`.
CompletionAnswer FindCompletion(const lookups::LookupEnv& env, std::string_view uri,
                                const std::string& path, int64_t line, int64_t character,
                                const CompletionContext& context, bool label_details);
// The same at a byte offset of the given text.
CompletionAnswer CompleteAt(const lookups::LookupEnv& env, std::string_view uri,
                            const std::string& path, std::string_view text, int64_t offset,
                            const CompletionContext& context, bool label_details);

// The list as the server sends it; "items" is always an array.
std::string CompletionListJson(const CompletionList& list);

// Literal text of a snippet with its tab stops ("${1}", "${2:mixed}") kept
// and every other "$", "}" and "\" escaped.
std::string EscapeSnippetOutsideTabStops(std::string_view text);

}  // namespace phpq::lsp::completion
