/*
 * Runs the alignment steps one after another over a working copy of the text, each seeing what the
 * one before it left. Regions are byte offsets, so an edit that moves bytes would leave them
 * pointing at the wrong content; they are therefore remapped after each changing step, before the
 * next one reads them.
 */
#include "format/postpass/post_pass.h"

#include <utility>

#include "format/postpass/postpass_steps.h"

namespace phpq::format {

std::string ApplyPostPass(std::string_view text, const FormatSettingsValues& s,
                          const FormatOptions& layout, const FormatRegionList& input_regions) {
  // A private copy, because the offsets are moved as the text changes while the caller's list
  // stays as it was.
  FormatRegionList regions = input_regions;
  std::string current(text);
  auto run = [&](bool on, auto step) {
    if (!on) return;
    std::string next = step(current, regions);
    if (next != current) {
      // Must come before the move: the remapping compares the old text with the new one.
      ShiftRegions(regions, current, next);
      current = std::move(next);
    }
  };
  using L = const FormatRegionList&;
  run(s.alignVariableAssignments,
      [](std::string_view t, L r) { return AlignVariableAssignments(t, r); });
  run(s.alignArrayArrows, [](std::string_view t, L r) { return AlignArrowsInLine(t, r); });
  // Follows the in-line arrow step, so widths across lines are measured on already padded lines.
  run(s.alignArrayArrows,
      [](std::string_view t, L r) { return AlignArrowBlocks(t, ArrowMode::kArray, r); });
  run(s.alignMatchArrows,
      [](std::string_view t, L r) { return AlignArrowBlocks(t, ArrowMode::kMatch, r); });
  run(s.alignPropertyHooks,
      [](std::string_view t, L r) { return AlignArrowBlocks(t, ArrowMode::kHook, r); });
  run(s.alignConsecutiveInlineComments,
      [](std::string_view t, L r) { return AlignInlineComments(t, r); });
  run(s.alignCSSDeclarations, [](std::string_view t, L r) { return AlignCssDeclarations(t, r); });
  run(s.alignJSObjectProperties,
      [](std::string_view t, L r) { return AlignJsPropertiesInLine(t, r); });
  run(s.alignJSObjectProperties, [](std::string_view t, L r) { return AlignJsProperties(t, r); });
  run(s.alignJSVariableAssignments,
      [](std::string_view t, L r) { return AlignJsVariableAssignments(t, r); });
  run(true, [&](std::string_view t, L r) {
    return ApplySpaceAfterDoubleSlash(t, r, layout.spaceAfterDoubleSlash);
  });
  // Runs last and outside the helper: no later step reads the regions, and ShiftRegions moves
  // nothing when the line count differs.
  return LimitBlankLines(current, regions, layout.maxConsecutiveBlankLines);
}

}  // namespace phpq::format
