#pragma once

// The steps of the post-pass and the line scanners they are built from.
// Every step takes a text and the region list and gives the new text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/postpass/regions.h"

namespace phpq::format {

// Always run.
std::string ApplySpaceAfterDoubleSlash(std::string_view text, const FormatRegionList& regions,
                                       std::string_view value);
std::string LimitBlankLines(std::string_view text, const FormatRegionList& regions,
                            std::string_view value);
std::optional<int64_t> ParseBlankLineLimit(std::string_view value);
std::string HeredocLabel(std::string_view line);
bool OpensMultilineComment(std::string_view line);

// PHP assignments and arrows.
struct OperatorHit {
  int64_t pos = -1;
  int64_t length = 0;
  int kind = 0;  // 1 assignment, 2 arrow, 0 none
};
OperatorHit FindFirstOperator(std::string_view line);

struct OperatorSplit {
  std::string_view indent;
  std::string_view left;  // up to the operator, trailing blanks removed
  std::string_view op;
  std::string_view rest;
  int kind = 0;
  int64_t pos = 0;
};
// wanted: 0 any, 1 assignment, 2 arrow. `require_target`: the left side of
// an assignment must be assignable (PHP; the JavaScript step drops it).
OperatorSplit SplitAtFirstOperator(std::string_view line, int wanted, bool require_target = true);
bool HasUnclosedAngle(std::string_view line, int64_t pos);
bool IsAssignableTarget(std::string_view left);

struct GroupKey {
  enum Tag { kConstant, kVariable, kProperty, kElement, kOther, kEmpty } tag = kEmpty;
  std::string_view text;
  bool operator==(const GroupKey&) const = default;
};
GroupKey AssignmentGroupKey(std::string_view left);
std::string_view StripTrailingIndex(std::string_view s);
bool GroupWidthFits(int64_t previous, int64_t width, int64_t count, double log_sum);

struct LineArrows {
  std::vector<int64_t> arrows;
  std::vector<int64_t> commas;
};
LineArrows ScanLineArrows(std::string_view line);
bool IsArrowFunctionArrow(std::string_view line, int64_t pos);
bool IsMatchHeader(std::string_view header);
bool EndsWithVariable(std::string_view header);

// Rebuilds a line of keyed items (marks: the arrow or colon positions,
// commas: the top-level commas) as key + before_pad + blanks + sep + value,
// every value one column after the widest key. Nothing when a key is blank
// or the items overlap.
std::optional<std::string> AlignKeyedItems(std::string_view line, const std::vector<int64_t>& marks,
                                           const std::vector<int64_t>& commas, size_t mark_len,
                                           std::string_view before_pad, std::string_view sep,
                                           bool key_after_previous_mark);

enum class ArrowMode { kArray = 0, kMatch = 1, kNone = 2, kHook = 3 };

std::string AlignVariableAssignments(std::string_view text, const FormatRegionList& regions);
std::string AlignArrowsInLine(std::string_view text, const FormatRegionList& regions);
std::string AlignArrowBlocks(std::string_view text, ArrowMode mode,
                             const FormatRegionList& regions);

// Comments, CSS and JavaScript.
struct CommentStart {
  int64_t pos = -1;
  std::string_view marker;
};
CommentStart FindCommentStart(std::string_view line);
int64_t FindCssColon(std::string_view line);
int64_t FindJsColon(std::string_view line);
struct JsColons {
  std::vector<int64_t> colons;
  std::vector<int64_t> commas;
};
JsColons ScanJsLineColons(std::string_view line);
// 0 none, 1 declaration, 2 other assignment.
int ClassifyJsAssignment(std::string_view line, OperatorSplit* split);
bool BeginsWithKeyword(std::string_view line, bool statement_keywords_only);

std::string AlignInlineComments(std::string_view text, const FormatRegionList& regions);
std::string AlignCssDeclarations(std::string_view text, const FormatRegionList& regions);
std::string AlignJsPropertiesInLine(std::string_view text, const FormatRegionList& regions);
std::string AlignJsProperties(std::string_view text, const FormatRegionList& regions);
std::string AlignJsVariableAssignments(std::string_view text, const FormatRegionList& regions);

}  // namespace phpq::format
