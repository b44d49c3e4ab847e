#pragma once

// The named blocks, macros, macro calls and links to other templates
// (extends, include, embed, use, import, from) of one template text, in
// text order. Offsets are bytes of the text; lines are 1-based.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::templates {

struct BlockDefinition {
  std::string Name = {};
  int64_t Start = 0;
  int64_t End = 0;
  int64_t Line = 0;
  int64_t TagStart = 0;
  int64_t TagEnd = 0;
};

struct MacroDefinition {
  std::string Name = {};  // without "@"
  int64_t Start = 0;      // -1 when the name was not found in the tag
  int64_t End = 0;
  int64_t Line = 0;
  int64_t TagStart = 0;
  int64_t TagEnd = 0;
  std::vector<std::string> Params = {};
};

struct MacroCall {
  std::string Name = {};  // without "@"
  int64_t Start = 0;      // of the "@"
  int64_t End = 0;
  int64_t Line = 0;
  int64_t TagStart = 0;  // the print's bounds
  int64_t TagEnd = 0;
};

struct TemplateLink {
  std::string Kind = {};
  std::string Name = {};  // as written between the quotes
  std::string Alias = {};
  std::vector<std::string> Names = {};
  int64_t Start = 0;  // of the tag's "{%"
  int64_t Line = 0;
};

struct TemplateStructure {
  std::vector<BlockDefinition> blocks;
  std::vector<MacroDefinition> macros;
  std::vector<MacroCall> calls;
  std::vector<TemplateLink> links;
};

TemplateStructure CollectTemplateStructure(std::string_view content);

// The text between a leading quote and the next copy of it; empty without
// either.
std::string_view QuotedTemplateName(std::string_view text);

}  // namespace phpq::templates
