#pragma once

// The members of the receiver's class after "->" or "::": what the access
// may reach from the calling class (and, for static access, what related
// projects declare of that class), each with a visibility badge, a text
// edit over the typed word and, for methods, a call snippet that asks the
// editor for parameter hints.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/completion/cursor_context.h"
#include "lsp/completion/ranking.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/lookups/receiver_class.h"

namespace phpq::lsp::completion {

// In front of a member's secondary text, by its visibility.
inline constexpr std::string_view kPublicBadge = "\U0001F30E ";
inline constexpr std::string_view kProtectedBadge = "\U0001F513 ";
inline constexpr std::string_view kPrivateBadge = "\U0001F512 ";
// In front of the badge of a static method reached by an instance access.
inline constexpr std::string_view kStaticViaInstanceMarker = "static ";
// What a static method reached by an instance access loses in score.
inline constexpr int kStaticViaInstancePenalty = 10;

// The cursor scan's access, as the receiver lookups take it.
lookups::MemberAccess AccessOf(const CursorContext& cursor);

struct MemberRequest {
  const lookups::Document* doc = nullptr;
  std::string_view uri;
  int64_t offset = 0;  // the cursor
  const CursorContext* cursor = nullptr;
  bool label_details = false;
  // The receiver's class; when empty, static access reads the class name
  // written before "::".
  std::string receiver_class;
};

// Appends the reachable members, scored; false when no receiver class is
// found, and the request answers the empty list.
bool MemberCompletion(const MemberRequest& request, ScoredItems& out);

}  // namespace phpq::lsp::completion
