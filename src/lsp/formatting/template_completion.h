#pragma once

// Completion inside Tessary templates, from the raw text at the cursor (no
// parse): filters after "|" and a blank or after "|>", tags and their
// closing tags after "{%", variables (then functions) once a word is
// typed, and the keys of a declared variable's type after a member chain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/records.h"
#include "workspace/workspace.h"

namespace phpq::lsp::formatting {

enum class TemplateCompletionKind { kNone = 0, kFilter = 1, kTag = 2, kVariable = 4, kMember = 5 };

struct TemplateCompletionAt {
  TemplateCompletionKind kind = TemplateCompletionKind::kNone;
  std::string word;
  std::string receiver;
};

// The tag the cursor stands in: the offset after its opener and whether it
// is a statement tag ("{%"); none outside tags and inside comments.
std::optional<std::pair<int64_t, bool>> FindOpenTemplateTag(std::string_view text, int64_t cursor);
bool InFilterPosition(std::string_view text, int64_t cursor);
std::optional<std::string> MemberAccessReceiver(std::string_view text, int64_t cursor,
                                                int64_t tag_start);
std::string ReceiverChain(std::string_view text, int64_t position, int64_t tag_start);
// Parts between "." and "->", untrimmed; a final empty part is dropped.
std::vector<std::string> SplitMemberChain(std::string_view chain);
TemplateCompletionAt TemplateCompletionContext(std::string_view text, int64_t cursor);

struct TemplateCompletionRequest {
  const workspace::Workspace* workspace = nullptr;  // none: the built-in lists
  std::string_view path;
  std::string_view text;
  int64_t offset = 0;
  Position position;  // the request's, for the blank-inserting edits
  bool label_details = false;
};

// The items in source order; the list is never incomplete.
std::vector<CompletionItem> TemplateCompletion(const TemplateCompletionRequest& request);

}  // namespace phpq::lsp::formatting
