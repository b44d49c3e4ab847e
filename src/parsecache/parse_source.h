#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "parsecache/parse_cache.h"
#include "parsecache/parse_text.h"
#include "parsecache/reusable_parser.h"

namespace phpq::parsecache {

// A spare parser that parsed more than this many bytes is not kept, so one
// large file does not pin large token and node blocks.
inline constexpr size_t kSpareParserMaxSource = 262144;

// ParseText's pooled form: a detached parser from a shared pool, so that
// indexing many files does not make a lexer and parser per file. The tree
// survives the pooled parser's later parses.
ParsedFilePtr ParseFilePooled(std::shared_ptr<const std::string> source,
                              const ParseOptions& options);

using ParsedCallback =
    std::function<void(const ast::Node* root, const std::vector<SyntaxError>& errors)>;

// Parses with the spare parser and hands root and errors to `callback`; both
// are valid only during the call. No callback: nothing is parsed.
void WithParsed(std::string_view source, int version, const ParsedCallback& callback);

// The spare slot: at most one idle parser with `detached` off.
std::unique_ptr<ReusableParser> TakeSpareParser();
// Resets the parser and keeps it when the slot is empty and its last source
// was at most kSpareParserMaxSource bytes; returns whether it was kept.
bool ReturnSpareParser(std::unique_ptr<ReusableParser> parser);

// The cache's parses: ParseText's fresh form for open files, its pooled form
// for the rest.
ParseFunctions OneShotParseFunctions();

}  // namespace phpq::parsecache
