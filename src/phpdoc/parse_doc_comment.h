#pragma once

#include <string_view>
#include <vector>

#include "phpdoc/docblock.h"
#include "types/type.h"

namespace phpq::phpdoc {

// Reads the tags of a doc comment (plain PHPDoc and the "@phpstan-" and
// "@psalm-" dialects). Never fails: unknown tags and tags without a usable
// name or type are ignored. Safe from any thread.
DocBlock ParseDocComment(std::string_view comment);

// ParseDocComment(comment).params, without reading the other tags.
std::vector<ParamTag> ParseDocParams(std::string_view comment);

// The filters, functions and blocks that a doc comment registers with the
// template engine ("@tessary-filter name description").
std::vector<TessaryTag> ParseTessaryTags(std::string_view comment);

// (name, argument types) of "Base<A, B>"; without a closing ">" the whole
// text is the name.
types::GenericRef SplitGenericReference(std::string_view text);

// Word whose presence in a parameter tag sets ParamTag::marked.
inline constexpr std::string_view kParamMarkWord = "[optional]";
inline constexpr std::string_view kTessaryTagPrefix = "@tessary-";

}  // namespace phpq::phpdoc
