#pragma once

// The doc comment of a declaration: the one the index stored, else the one
// read back above the declaration; an inherit-doc tag replaced by the
// comment of the same member in the parents, traits, interfaces or the
// classes that use a trait; and its Markdown for hover, completion and
// signature help.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "phpdoc/docblock.h"
#include "symbols/symbol.h"

namespace phpq::lsp::lookups {

// The open editor buffer of a path, null when it is not open.
using FileTextReader = std::function<Text(std::string_view path)>;

// Member keys (lower-cased class, "::", member) searched during one
// resolution, so that cycles end.
using VisitedMembers = std::unordered_set<std::string>;

// The comment with inherit-doc resolved, or empty. `project` and `reader`
// may be absent.
std::string SymbolDocComment(const Project* project, const symbols::Symbol& symbol,
                             const FileTextReader& reader);
std::string DocCommentWithInheritance(const Project* project, const symbols::Symbol& symbol,
                                      VisitedMembers& visited, const FileTextReader& reader);
// The symbol's own comment: its stored doc, else the comment above the
// declaration in the buffer or file (through attribute lines too).
std::string RawDocComment(const symbols::Symbol& symbol, const FileTextReader& reader);
std::string RemoveInheritDocTag(std::string_view text);
std::string InheritedDocComment(const Project* project, const symbols::Symbol& symbol,
                                VisitedMembers& visited);
std::string MemberDocInClass(const Project* project, std::string_view class_name,
                             std::string_view member, VisitedMembers& visited);
std::string MemberDocViaTraitUsers(const Project* project, std::string_view trait_name,
                                   std::string_view member, VisitedMembers& visited);
std::string MemberDocInUser(const Project* project, const symbols::Symbol& user,
                            std::string_view trait_name, std::string_view member,
                            VisitedMembers& visited);

// The free description, then the kept tags (@param, @return, @throws,
// @deprecated, @since) as written, then the @see lines; fences kept, common
// doc HTML mapped to Markdown.
std::string DocToMarkdown(std::string_view raw);
std::string CleanDocText(std::string_view text);
std::string NormalizeFenceLine(std::string_view line, bool inside_fence);
// The content lines: comment markers and each line's leading "* " removed.
std::vector<std::string> SplitDocLines(std::string_view raw);
std::string StripDocLinePrefix(std::string_view line);

std::string TextAfterParameterName(std::string_view line, std::string_view name);
// The one parameter entry of a @param, @phpstan-param or @psalm-param line.
bool ParseParamTagLine(std::string_view line, phpdoc::ParamTag* out);
// The bytes of "$name" in a parameter tag line documenting exactly `name`.
bool ParamNameRangeInLine(std::string_view line, std::string_view name, int64_t* start,
                          int64_t* end);
// The tag line documenting the parameter with its continuation lines.
std::string ParamDescription(std::string_view comment, std::string_view name);

}  // namespace phpq::lsp::lookups
