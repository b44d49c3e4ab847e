/*
 * Gives layout records their defaults in two ways: a complete shared record to start from, and a
 * pass that fills gaps in an existing record in place. The two do not agree on every field, so one
 * cannot stand in for the other.
 */
#include "format/formatconfig/format_options.h"

namespace phpq::format {

const FormatOptions& ServerDefaultFormatOptions() {
  // Built once on first use, with thread-safe initialisation, then shared by reference; callers
  // copy it before changing anything.
  static const FormatOptions defaults = [] {
    FormatOptions o;
    o.arrays = o.parameters = o.arguments = o.matchArms = "preserve";
    o.ifSyntax = o.foreachSyntax = o.forSyntax = o.whileSyntax = o.switchSyntax = "preserve";
    o.maxInlineWidth = 80;
    o.spaceAfterCast = "always";
    o.shortArraySyntax = "preserve";
    o.trailingCommaMultilineArrays = o.trailingCommaMultilineArgs = "preserve";
    o.spaceBeforeDeclParens = o.spacesInsideDeclParens = "never";
    o.spaceBeforeCallParens = o.spacesInsideCallParens = "never";
    o.spaceBeforeCFParens = "always";
    o.spacesInsideCFParens = "never";
    o.spaceAfterComma = "always";
    o.classBracePosition = o.functionBracePosition = o.namespaceBracePosition = "new-line";
    o.controlFlowBracePosition = o.tryCatchBracePosition = "same-line";
    o.catchFinallyOnNewLine = false;
    o.indentSwitchCase = true;
    o.elseOnNewLine = false;
    o.returnTypePosition = "same-line";
    o.spaceBeforeReturnTypeColon = false;
    o.emptyBodyPosition = "new-line";
    o.functionKeepBraceWithClosingParen = true;
    o.spaceAfterDoubleSlash = "preserve";
    o.maxConsecutiveBlankLines = "1";
    return o;
  }();
  return defaults;
}

namespace {

// Only an empty string counts as missing; other text is kept as it is, even if it is not a known
// word.
void FillEmpty(std::string& field, const char* value) {
  if (field.empty()) field = value;
}

}  // namespace

FormatOptions& NormalizeFormatOptions(FormatOptions& o) {
  for (std::string* f :
       {&o.arrays, &o.parameters, &o.arguments, &o.matchArms, &o.ifSyntax, &o.foreachSyntax,
        &o.forSyntax, &o.whileSyntax, &o.switchSyntax, &o.trailingCommaMultilineArrays,
        &o.trailingCommaMultilineArgs, &o.spaceAfterDoubleSlash}) {
    FillEmpty(*f, "preserve");
  }
  if (o.maxInlineWidth <= 0) o.maxInlineWidth = 80;
  FillEmpty(o.spaceAfterCast, "always");
  // Differs from the "preserve" of ServerDefaultFormatOptions. A record copied from there already
  // has a value and never reaches this fill.
  FillEmpty(o.shortArraySyntax, "force-short");
  for (std::string* f :
       {&o.spaceBeforeDeclParens, &o.spacesInsideDeclParens, &o.spaceBeforeCallParens,
        &o.spacesInsideCallParens, &o.spacesInsideCFParens}) {
    FillEmpty(*f, "never");
  }
  FillEmpty(o.spaceBeforeCFParens, "always");
  FillEmpty(o.spaceAfterComma, "always");
  // Tests for presence, not truth, so an explicit false survives.
  if (!o.indentSwitchCase.has_value()) o.indentSwitchCase = true;
  FillEmpty(o.returnTypePosition, "same-line");
  FillEmpty(o.emptyBodyPosition, "new-line");
  FillEmpty(o.maxConsecutiveBlankLines, "1");
  // The five brace positions and the four plain booleans come back untouched: an empty position
  // stays empty, and a false boolean cannot be told from one that was not given.
  return o;
}

}  // namespace phpq::format
