#pragma once

// Go to definition: a fixed chain of attempts over what the cursor names
// (attribute classes, include targets, goto labels, class-like names,
// static and instance members, the class of a `new`, declarations under the
// cursor, variables, self/static/parent, functions, constants and the
// declarations of the cursor's line); the first that finds something
// answers.

#include <cstdint>
#include <string>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::navigation {

// How long a definition waits for a project's index before it answers from
// what is indexed.
inline constexpr std::chrono::seconds kIndexWait{2};

struct DefinitionAnswer {
  // The chain step that found the answer; 0 when nothing was found.
  int step = 0;
  // A Location, a list of them, or null.
  std::string json = "null";
  bool cancelled = false;
};

// The answer for a protocol position of the document at `path`.
DefinitionAnswer FindDefinition(const lookups::LookupEnv& env, const std::string& path,
                                int64_t line, int64_t character);

}  // namespace phpq::lsp::navigation
