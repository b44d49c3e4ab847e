#pragma once

// Fixed facts about HTML element names (lower case), built in and never
// changed, so safe to read from any thread.

#include <span>
#include <string_view>

namespace phpq::format::html {

// Elements that never have an end tag.
std::span<const std::string_view> VoidElements();
bool IsVoidElement(std::string_view lower_name);

// Elements whose content is text up to their end tag, not markup.
std::span<const std::string_view> RawTextElements();
bool IsRawTextElement(std::string_view lower_name);

}  // namespace phpq::format::html
