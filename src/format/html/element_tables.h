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

// Elements that may stay on one line with the text around them.
std::span<const std::string_view> InlineElements();
bool IsInlineElement(std::string_view lower_name);

// The open elements a start tag of this name closes first when one of them
// is innermost (li closes li, p is closed by block elements); empty: none.
std::span<const std::string_view> ImpliedEndTags(std::string_view lower_name);

// The children an end tag of this container closes while they are
// innermost (</ul> closes li); empty: none.
std::span<const std::string_view> ContainerChildren(std::string_view lower_name);

// Whether name is one of names.
bool NameIn(std::span<const std::string_view> names, std::string_view name);

}  // namespace phpq::format::html
