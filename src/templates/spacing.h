#pragma once

// Normalises the spacing inside one output tag "{{ ... }}" or directive tag
// "{% ... %}" for the block re-indenter: one blank after the opener, one
// before the closer, the expression re-joined from its tokens. Text it
// cannot handle comes back unchanged.

#include <string>
#include <string_view>
#include <vector>

#include "templates/scanner.h"

namespace phpq::templates {

struct SplitTagResult {
  bool is_tag = false;
  std::string_view opener;  // "{{" or "{%", with a trailing "-" marker
  std::string_view inner;
  std::string_view closer;  // with a leading "-" marker and what follows it
};

SplitTagResult SplitTag(std::string_view text);
std::string JoinTokens(const std::vector<TemplateToken>& tokens);
std::string NormalizeTagSpacing(std::string_view text);

}  // namespace phpq::templates
