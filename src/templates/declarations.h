#pragma once

// The variables a template declares (set, with, for, macro parameters) and
// the places where it uses variables, as the index and the open template's
// hover and completion need them; and the template's own variables with
// the types its comment declarations give them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/annotations.h"
#include "templates/template_index.h"

namespace phpq::templates {

enum VariableKind : int8_t {
  kPassedVariable = 0,
  kSetVariable = 1,
  kWithVariable = 2,
  kLoopVariableKind = 3,
  kMacroParameter = 4,
  kEngineWideVariable = 5,
  kLayoutContentVariable = 6,
};

std::string_view VariableOriginText(int kind);

struct LocalDeclaration {
  std::string Name = {};
  int8_t Kind = 0;
  int64_t Line = 0;
  int64_t Start = 0;  // -1 when the name was not found in the tag
  int64_t End = 0;
  int64_t TagStart = 0;  // the "{%"
  int64_t TagEnd = 0;    // just after the closer
};

struct TemplateVariable {
  std::string Name = {};
  int8_t Kind = 0;
  int64_t Line = 0;
  std::string Origin = {};
  std::string Type = {};
};

// What is in force at the end of the text: top-level declarations and those
// of blocks left open, bottom scope first.
std::vector<LocalDeclaration> CollectDeclarations(std::string_view content);
std::vector<TemplateVariable> CollectTemplateVariables(std::string_view content);
// Entries of kind Used; Template and File are the caller's to fill.
std::vector<TemplateIndexEntry> CollectVariableUses(std::string_view content);

// CollectTemplateVariables with the declared types of the comments merged.
std::vector<TemplateVariable> TemplateVariables(std::string_view content);
std::vector<TemplateVariable> MergeDeclaredTypes(std::vector<TemplateVariable> variables,
                                                 const std::vector<TypeDeclaration>& declarations);

// The first whole-word occurrence of word at or after from: start and end,
// or -1 and -1.
std::pair<int64_t, int64_t> FindWord(std::string_view content, int64_t from, std::string_view word);
// The 1-based line and byte column of offset, given the line of the tag or
// print it lies in.
std::pair<int64_t, int64_t> LineAndColumnAt(std::string_view content, int64_t offset, int64_t line);
// 1 plus the bytes between the last line feed before offset and offset.
int64_t ColumnAt(std::string_view content, int64_t offset);

}  // namespace phpq::templates
