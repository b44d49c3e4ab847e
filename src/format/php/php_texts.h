#pragma once

// The fixed texts the PHP printers write or compare, one value per role, so
// that every printer agrees on them (a printer that cuts a text it wrote by
// its length relies on the value here).

#include <string_view>

#include "format/postpass/postpass_texts.h"

namespace phpq::format::php {

// Tags.
inline constexpr std::string_view kLongTagWord = "php";  // after "<?", any letter case
inline constexpr std::string_view kLongTag = "<?php";
inline constexpr std::string_view kEchoTag = "<?=";
inline constexpr std::string_view kCloseTag = "?>";
// Written when the closing tag follows code on its line.
inline constexpr std::string_view kSameLineCloseTag = " ?>";
// A one-line island's opening; its length (6) is what the island printer
// cuts back by.
inline constexpr std::string_view kLongTagAndBlank = "<?php ";
inline constexpr std::string_view kLongTagAndLineBreak = "<?php\n";
inline constexpr std::string_view kEchoKeyword = "echo ";
inline constexpr std::string_view kLongTagAndEcho = "<?php echo ";
inline constexpr std::string_view kEchoSeparator = ", ";
inline constexpr std::string_view kEchoEnding = "; ?>";
// The start of an echo statement's token text written with the short tag.
inline constexpr std::string_view kEchoTokenPrefix = "<?=";

// Character sets.
inline constexpr std::string_view kBlankSet = " \t";  // no line break in it
inline constexpr std::string_view kTrimSet = " \t\r\n";
inline constexpr std::string_view kLineBreakSet = "\r\n";
// What a blank-line test folds to a line feed before the lone carriage
// returns.
inline constexpr std::string_view kHeldLineBreak = "\r\n";

// Comments: the same markers the post-pass looks for.
inline constexpr std::string_view kLineCommentOpener = format::kLineCommentMarker;
inline constexpr std::string_view kHashCommentOpener = "#";
inline constexpr std::string_view kAttributeOpener = "#[";
inline constexpr std::string_view kBlockCommentOpener = format::kBlockCommentOpener;
inline constexpr std::string_view kBlockCommentCloser = format::kBlockCommentCloser;

// The marker a heredoc or nowdoc label follows: the post-pass's heredoc
// operator, so both find the same labels.
inline constexpr std::string_view kHeredocMarker = format::kHeredocOperator;

// List layout.
inline constexpr std::string_view kCommaSeparator = ", ";
inline constexpr std::string_view kDefaultValueAssign = " = ";

// Layout modes of the list options.
inline constexpr std::string_view kLayoutAuto = "auto";
inline constexpr std::string_view kLayoutForceMulti = "force-multi-line";
inline constexpr std::string_view kLayoutForceSingle = "force-single-line";
inline constexpr std::string_view kLayoutPreserve = "preserve";

// The language of the regions the PHP printers create.
inline constexpr std::string_view kPhpLanguage = "php";

// The ternary's separators: one-line form, then the broken form's line
// openers (after the indentation), and what stands between a then branch
// and the comment kept after it.
inline constexpr std::string_view kTernaryInlineQuestion = " ? ";
inline constexpr std::string_view kTernaryInlineColon = " : ";
inline constexpr std::string_view kTernaryInlineShort = " ?: ";
inline constexpr std::string_view kTernaryLineQuestion = "? ";
inline constexpr std::string_view kTernaryLineColon = ": ";
inline constexpr std::string_view kTernaryLineShort = "?: ";
inline constexpr std::string_view kTernaryCommentGap = " ";

// Expression keywords and punctuation the expression printers write.
inline constexpr std::string_view kNewKeywordAndBlank = "new ";
inline constexpr std::string_view kPrintKeywordAndBlank = "print ";
inline constexpr std::string_view kArrayKeySeparator = " => ";
inline constexpr std::string_view kSpreadOperator = "...";
inline constexpr std::string_view kIssetKeyword = "isset";
inline constexpr std::string_view kEmptyKeyword = "empty";
inline constexpr std::string_view kAppendBrackets = "[]";
inline constexpr std::string_view kDefaultExitKeyword = "exit";
inline constexpr std::string_view kDefaultIncludeKeyword = "include";
inline constexpr std::string_view kCommaTight = ",";
inline constexpr std::string_view kEmptyParens = "()";
inline constexpr std::string_view kExpandedParenOpener = "(\n";
inline constexpr std::string_view kLongArrayOpener = "array(";
inline constexpr std::string_view kLongArrayCloser = ")";
inline constexpr std::string_view kShortArrayOpener = "[";
inline constexpr std::string_view kShortArrayCloser = "]";
// match: after the keyword, after the subject (one line, broken, no arms),
// and the one-line closer.
inline constexpr std::string_view kMatchSubjectOpener = " (";
inline constexpr std::string_view kMatchInlineBodyOpener = ") { ";
inline constexpr std::string_view kMatchExpandedBodyOpener = ") {\n";
inline constexpr std::string_view kMatchEmptyBodyOpener = ") {";
inline constexpr std::string_view kMatchInlineBodyCloser = " }";
inline constexpr std::string_view kMatchEmptyBodyCloser = "}";
inline constexpr std::string_view kMatchArrow = " => ";
// Function headers: the words after which "(" always follows a blank (a
// closure's `function`, also after `static` or attributes), a return type's
// colon, and an arrow function's arrow on one line and broken after it.
inline constexpr std::string_view kClosureKeyword = "function";
inline constexpr std::string_view kClosureKeywordTail = " function";
inline constexpr std::string_view kReturnTypeColon = ": ";
inline constexpr std::string_view kArrowInline = " => ";
inline constexpr std::string_view kArrowBroken = " =>\n";
// Member access.
inline constexpr std::string_view kObjectOperator = "->";
inline constexpr std::string_view kScopeOperator = "::";
inline constexpr std::string_view kMemberOpenBrace = "{";
inline constexpr std::string_view kMemberCloseBrace = "}";

// Statements: the keywords (written in the source's letter case when the
// keyword token is there), the punctuation around their parts, and what
// stands between a name and its value and between the items of a one-line
// list.
inline constexpr std::string_view kReturnKeyword = "return";
inline constexpr std::string_view kEchoWord = "echo";
inline constexpr std::string_view kStaticKeyword = "static";
inline constexpr std::string_view kGlobalKeyword = "global";
inline constexpr std::string_view kThrowKeyword = "throw";
inline constexpr std::string_view kGotoKeyword = "goto";
inline constexpr std::string_view kConstKeyword = "const";
inline constexpr std::string_view kUnsetKeyword = "unset";
inline constexpr std::string_view kBreakKeyword = "break";
inline constexpr std::string_view kContinueKeyword = "continue";
inline constexpr std::string_view kDoKeyword = "do";
inline constexpr std::string_view kWhileKeyword = "while";
inline constexpr std::string_view kKeywordBlank = " ";
inline constexpr std::string_view kOpenParen = "(";
inline constexpr std::string_view kCloseParen = ")";
// Between "while" or "catch" and "(".
inline constexpr std::string_view kBlankAndOpenParen = " (";
inline constexpr std::string_view kStatementEnd = ";";
inline constexpr std::string_view kLabelEnd = ":";
inline constexpr std::string_view kInlineItemSeparator = ", ";
// Ends a line of a broken echo; the next expression is one unit deeper.
inline constexpr std::string_view kEchoLineSeparator = ",\n";
inline constexpr std::string_view kAssignText = " = ";
// Declarations: try, catch and finally, the separator of caught types, and
// the empty bodies.
inline constexpr std::string_view kTryKeyword = "try";
inline constexpr std::string_view kCatchKeyword = "catch";
inline constexpr std::string_view kFinallyKeyword = "finally";
inline constexpr std::string_view kCaughtTypeSeparator = "|";
inline constexpr std::string_view kEmptyBraces = "{}";
inline constexpr std::string_view kBlankAndEmptyBraces = " {}";
// The values of the brace and empty-body options that are read by name;
// every other value breaks the line.
inline constexpr std::string_view kPositionSameLine = "same-line";
inline constexpr std::string_view kPositionNewLine = "new-line";
inline constexpr std::string_view kPositionPreserve = "preserve";
// Control flow: keywords (written where the source has no token of its
// own), the alternative syntax's clause and end lines, the openers.
inline constexpr std::string_view kIfKeyword = "if";
inline constexpr std::string_view kElseIfKeyword = "elseif";
inline constexpr std::string_view kElseKeyword = "else";
inline constexpr std::string_view kBlankBeforeElse = " ";
inline constexpr std::string_view kAlternativeColon = ":";
inline constexpr std::string_view kEndIfKeyword = "endif";
inline constexpr std::string_view kForeachKeyword = "foreach";
inline constexpr std::string_view kForKeyword = "for";
inline constexpr std::string_view kSwitchKeyword = "switch";
inline constexpr std::string_view kAsKeyword = "as";
inline constexpr std::string_view kEndForeachKeyword = "endforeach";
inline constexpr std::string_view kEndForKeyword = "endfor";
inline constexpr std::string_view kEndWhileKeyword = "endwhile";
inline constexpr std::string_view kEndSwitchKeyword = "endswitch";
inline constexpr std::string_view kEndLineSemicolon = ";";
inline constexpr std::string_view kControlEmptyParens = "()";
// Ends the header line before a condition printed on several lines.
inline constexpr std::string_view kControlParenLineOpener = "(\n";
// The brace written in front of a body that gets new braces; it ends the
// line, for the statement starts with its own indentation.
inline constexpr std::string_view kNewBodyOpening = "{\n";
inline constexpr std::string_view kForPartSeparator = ";";
// Switch openers, each ending the line before the first label.
inline constexpr std::string_view kSwitchColonOpener = ":\n";
inline constexpr std::string_view kSwitchHeaderBraceOpener = " {\n";
inline constexpr std::string_view kSwitchOwnLineBraceOpener = "{\n";
inline constexpr std::string_view kCaseKeywordAndBlank = "case ";
inline constexpr std::string_view kDefaultLabel = "default:";
// A one-line body after its header stays there when a closing tag follows
// it on its line, in a one-line template island: the characters trimmed
// before the tag is looked for, the tag, and what the statement's own text
// may not hold.
inline constexpr std::string_view kInlineMarkerTrim = " \t;";
inline constexpr std::string_view kInlineMarker = "?>";
inline constexpr std::string_view kInlineMarkerBreak = "\n";

// Property declarations.
inline constexpr std::string_view kPropertySeparator = ", ";
inline constexpr std::string_view kPropertyAssign = " = ";
// Written after the other modifiers and the entry's own, before the type.
inline constexpr std::string_view kMovedModifier = "readonly";
inline constexpr std::string_view kHookInlineOpener = " { ";
inline constexpr std::string_view kHookInlineCloser = " }";
inline constexpr std::string_view kHookBlockOpener = " {\n";
inline constexpr std::string_view kHookArrow = " => ";

// PHP pieces between markup. The open-tag forms taken off the start of a
// piece before its first word is read, longest first; words that begin a
// piece closing an alternative-syntax block (its depth change applies to
// its own line) and words that continue one (written one level out).
inline constexpr std::string_view kPieceOpenTags[] = {"<?php ", "<?php", "<?= ", "<?="};
inline constexpr std::string_view kBlockEndWords[] = {"endif", "endforeach", "endfor", "endwhile",
                                                      "endswitch"};
inline constexpr std::string_view kBlockContinueWords[] = {"else", "elseif"};

}  // namespace phpq::format::php
