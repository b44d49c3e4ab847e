/*
 * Brings PHP's tokens and ours into a common form and walks them side by side to the first
 * difference that no rule explains. Both streams have to be normalised before Compare, which
 * expects dropped white space, mapped kind names and joined inline HTML. A position of -1 means
 * unknown and matches any other. The rewrites and the tolerated differences are tallied in one map
 * owned by the caller, under the names that IntendedRules lists; the report looks counts up by
 * those names, so a new key needs an entry there to be shown.
 */
#include "compare.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace phpq::tools {
namespace {

// False for block comments and for an empty value, so the callers trim line breaks from one-line
// comments only.
bool IsLineComment(std::string_view v) {
  return (!v.empty() && v[0] == '#') || v.starts_with("//");
}

// A line comment's value without its line break.
std::string TrimLineBreak(std::string v) {
  // Removes one line break at most. The pair is tested first, as otherwise "# a\r\n" would keep
  // its carriage return.
  if (v.ends_with("\r\n")) {
    v.resize(v.size() - 2);
  } else if (!v.empty() && (v.back() == '\n' || v.back() == '\r')) {
    v.pop_back();
  }
  return v;
}

// Joins neighbouring inline-HTML tokens (phpq-dump cuts a "<?" that opens no
// code into a token of its own).
std::vector<Tok> JoinInlineHtml(std::vector<Tok> in, IntendedCounts* counts) {
  // A joined token keeps the line and offset of its first piece, and three neighbours add 2 to the
  // count. NormalisePhp passes null, so only joins in our stream are counted.
  std::vector<Tok> out;
  for (auto& t : in) {
    if (t.kind == "T_INLINE_HTML" && !out.empty() && out.back().kind == "T_INLINE_HTML") {
      out.back().value += t.value;
      if (counts != nullptr) ++(*counts)["inline html"];
      continue;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Accepts the numeric separator: "1_000" passes, while "1.5" and "1e3" do not, which keeps real
// floats out of the integer rules.
bool AllDigitsOrUnderscore(std::string_view v) {
  return !v.empty() &&
         std::all_of(v.begin(), v.end(), [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
}

// Looks at the prefix only, in either case, and asks for at least one character after it: "0x1F"
// and "0B1" pass, "0x" does not.
bool IsPrefixedInteger(std::string_view v) {
  if (v.size() < 3 || v[0] != '0') return false;
  char x = phpq::base::AsciiLower(v[1]);
  return x == 'x' || x == 'b' || x == 'o';
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& IntendedRules() {
  // The first text is the key used in IntendedCounts, the second the explanation. The report
  // prints the rules in this order.
  static const std::vector<std::pair<std::string, std::string>> rules = {
      {"white space", "T_WHITESPACE is not kept"},
      {"free-floating", "comments, doc comments and open tags stand before the next token"},
      {"open tag", "T_OPEN_TAG is \"<?php\" without the blank or line break after it"},
      {"echo tag", "\"<?=\" is T_ECHO"},
      {"close tag", "\"?>\" is ';' (its value keeps the line break after it)"},
      {"line comment", "a line comment includes its line break"},
      {"token names",
       "T_DOUBLE_COLON is T_PAAMAYIM_NEKUDOTAYIM, the two ampersand kinds are '&' and "
       "T_AMPERSAND_TYPE"},
      {"bad byte", "an unexpected byte is reported as an error, not made a T_BAD_CHARACTER token"},
      {"halt rest",
       "the text after __halt_compiler(); is a free-floating token on the end of input"},
      {"inline html", "a \"<?\" that opens no code is an inline-HTML token of its own"},
      {"heredoc indent",
       "the indentation of a closing heredoc label belongs to the body, the end "
       "token is the label alone"},
      {"readonly", "readonly is T_READONLY from 8.1 wherever it stands as a name outside strings"},
      {"integer size", "an integer literal of any length is T_LNUMBER"},
      {"octal 8/9", "a decimal literal starting with 0 and holding 8 or 9 is T_DNUMBER"},
      {"real cast", "(real) is no cast"},
      {"doc comment",
       "a block comment longer than 4 bytes that starts with /** is a doc comment "
       "(PHP also wants white space after the /**)"},
      {"shebang", "a first line starting with #! is a free-floating comment, not inline HTML"},
  };
  return rules;
}

std::vector<Tok> NormalisePhp(std::vector<Tok> php, IntendedCounts& counts) {
  std::vector<Tok> out;
  bool after_halt = false;  // the halt-compiler statement is complete
  // Counts how much of the statement has been seen: 1 after the keyword, 2 after '(', 3 after ')'.
  // White space is skipped before this is updated, so it does not break the sequence.
  int halt_step = 0;
  for (auto& t : php) {
    const std::string k = t.kind;  // a copy: t.kind is rewritten below
    if (k == "T_WHITESPACE") {
      ++counts["white space"];
      continue;
    }
    if (k == "T_BAD_CHARACTER") {
      ++counts["bad byte"];
      continue;
    }
    if (after_halt && k == "T_INLINE_HTML") {
      // Renamed so that it meets the free-floating token our side hangs on the end of input, which
      // has no position either; hence the -1.
      t.kind = "T_HALT_COMPILER";
      t.line = t.offset = -1;
      ++counts["halt rest"];
      out.push_back(std::move(t));
      continue;
    }
    // The halt-compiler statement: keyword, '(', ')', ';' (or a close tag).
    if (k == "T_HALT_COMPILER") {
      halt_step = 1;
    } else if (halt_step == 1 && k == "(") {
      halt_step = 2;
    } else if (halt_step == 2 && k == ")") {
      halt_step = 3;
    } else if (halt_step == 3 && (k == ";" || k == "T_CLOSE_TAG")) {
      after_halt = true;
    } else {
      halt_step = 0;
    }
    if (k == "T_OPEN_TAG") {
      // "<?php\n" becomes "<?php". The position is cleared because free-floating tokens of
      // phpq-dump carry none.
      std::string trimmed(phpq::base::TrimAsciiSpace(t.value));
      if (trimmed != t.value) ++counts["open tag"];
      t.value = std::move(trimmed);
      t.line = t.offset = -1;
      ++counts["free-floating"];
    } else if (k == "T_COMMENT" || k == "T_DOC_COMMENT") {
      if (IsLineComment(t.value)) t.value = TrimLineBreak(t.value);
      t.line = t.offset = -1;
      ++counts["free-floating"];
    } else if (k == "T_OPEN_TAG_WITH_ECHO") {
      t.kind = "T_ECHO";
      ++counts["echo tag"];
    } else if (k == "T_CLOSE_TAG") {
      t.kind.assign(1, ';');  // (not = ";": GCC 12 warns falsely)
      ++counts["close tag"];
    } else if (k == "T_DOUBLE_COLON") {
      t.kind = "T_PAAMAYIM_NEKUDOTAYIM";
      ++counts["token names"];
    } else if (k == "T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG") {
      t.kind.assign(1, '&');
      ++counts["token names"];
    } else if (k == "T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG") {
      t.kind = "T_AMPERSAND_TYPE";
      ++counts["token names"];
    } else if (k == "T_END_HEREDOC") {
      // PHP keeps the indentation in the end token, ours in the body. An end token "  EOT" at
      // offset 40 becomes "EOT" at 42, and its two blanks go to the body token before it.
      size_t indent = 0;
      while (indent < t.value.size() && (t.value[indent] == ' ' || t.value[indent] == '\t')) {
        ++indent;
      }
      if (indent > 0) {
        ++counts["heredoc indent"];
        std::string spaces = t.value.substr(0, indent);
        t.value.erase(0, indent);
        t.offset += static_cast<int>(indent);
        if (!out.empty() && out.back().kind == "T_ENCAPSED_AND_WHITESPACE") {
          // The indentation follows directly on this text, so the body token just grows and its
          // start stays right.
          out.back().value += spaces;
        } else if (out.empty() || out.back().kind != "T_START_HEREDOC") {
          // The body ended in something other than text, so the blanks form a token of their own.
          // t.offset has already moved past them, and taking indent off gives their start, 40 in
          // the example. Right after T_START_HEREDOC the body is empty and the blanks are dropped.
          out.push_back({"T_ENCAPSED_AND_WHITESPACE", spaces, t.line, t.offset - (int)indent});
        }
      }
    }
    out.push_back(std::move(t));
  }
  return JoinInlineHtml(std::move(out), nullptr);
}

std::vector<Tok> NormaliseOurs(std::vector<Tok> ours, IntendedCounts& counts) {
  // Block and doc comments keep their value. Positions are left as they are.
  for (auto& t : ours) {
    if (t.kind == "T_COMMENT" && IsLineComment(t.value)) {
      std::string trimmed = TrimLineBreak(t.value);
      if (trimmed != t.value) ++counts["line comment"];
      t.value = std::move(trimmed);
    }
  }
  return JoinInlineHtml(std::move(ours), &counts);
}

std::optional<Difference> Compare(const std::vector<Tok>& php, const std::vector<Tok>& ours,
                                  IntendedCounts& counts) {
  size_t i = 0, j = 0;
  while (i < php.size() && j < ours.size()) {
    const Tok& p = php[i];
    const Tok& o = ours[j];
    // A negative line or offset on either side switches that check off.
    bool same_place = (p.line < 0 || o.line < 0 || p.line == o.line) &&
                      (p.offset < 0 || o.offset < 0 || p.offset == o.offset);
    if (p.kind == o.kind && p.value == o.value && same_place) {
      ++i, ++j;
      continue;
    }
    if (p.value == o.value && same_place) {
      if (p.kind == "T_STRING" && o.kind == "T_READONLY") {
        ++counts["readonly"], ++i, ++j;
        continue;
      }
      // PHP turns an integer too large for its int type into a float, so 9223372036854775808 is
      // T_DNUMBER there and T_LNUMBER here. The check on the text keeps a literal such as 1.5 from
      // passing under this rule.
      if (p.kind == "T_DNUMBER" && o.kind == "T_LNUMBER" &&
          (AllDigitsOrUnderscore(p.value) || IsPrefixedInteger(p.value))) {
        ++counts["integer size"], ++i, ++j;
        continue;
      }
      // "089" is such a literal. The length test keeps a plain "0" out.
      if (p.kind == "T_LNUMBER" && o.kind == "T_DNUMBER" && p.value.size() >= 2 &&
          p.value[0] == '0' && AllDigitsOrUnderscore(p.value)) {
        ++counts["octal 8/9"], ++i, ++j;
        continue;
      }
    }
    if (p.kind == "T_COMMENT" && o.kind == "T_DOC_COMMENT" && p.value == o.value &&
        p.value.starts_with("/**")) {
      ++counts["doc comment"], ++i, ++j;
      continue;
    }
    if (i == 0 && j == 0 && p.kind == "T_INLINE_HTML" && o.kind == "T_COMMENT" &&
        o.value.starts_with("#!") && p.value.starts_with(o.value)) {
      // The shebang line is a comment of ours and the start of PHP's inline HTML.
      ++counts["shebang"];
      // PHP's token may hold more than the shebang line. With "#!/usr/bin/php\nHello", ours is the
      // first 14 bytes, one byte of line break is dropped, and "Hello" goes back in front of the
      // other PHP tokens at offset 15. If nothing is left, no token is put back.
      std::string rest = p.value.substr(o.value.size());
      size_t eol = rest.starts_with("\r\n")                                  ? 2
                   : (!rest.empty() && (rest[0] == '\n' || rest[0] == '\r')) ? 1
                                                                             : 0;
      rest.erase(0, eol);
      std::vector<Tok> php_rest(php.begin() + 1, php.end());
      if (!rest.empty()) {
        // The line is given as -1, so only the offset is compared for the remainder.
        php_rest.insert(php_rest.begin(),
                        {p.kind, rest, -1, p.offset + static_cast<int>(o.value.size() + eol)});
      }
      std::vector<Tok> ours_rest(ours.begin() + 1, ours.end());
      auto d = Compare(php_rest, ours_rest, counts);
      // The inner call counts from the token after the shebang, so its index is moved up by one.
      if (d) d->index += 1;
      return d;
    }
    // PHP gives one cast token where we give three: '(', the name and ')'. The parentheses are cut
    // off and the inside trimmed and lowered, so "( REAL )" matches too, while "(float)" does not.
    if (p.kind == "T_DOUBLE_CAST" && j + 2 < ours.size() && o.kind == "(" &&
        ours[j + 1].kind == "T_STRING" && phpq::base::AsciiLowerText(ours[j + 1].value) == "real" &&
        ours[j + 2].kind == ")" &&
        phpq::base::AsciiLowerText(phpq::base::TrimAsciiSpace(
            std::string_view(p.value).substr(1, p.value.size() - 2))) == "real") {
      // From here on j runs two ahead of i. Difference::index is the position in PHP's stream.
      ++counts["real cast"], ++i, j += 3;
      continue;
    }
    // There is no attempt to get back in step, so one file yields at most one difference.
    return Difference{i, p, o};
  }
  if (i < php.size() || j < ours.size()) {
    // One stream ended early. Its side stays empty, which tells the report that nothing stood
    // there.
    Difference d;
    d.index = i;
    if (i < php.size()) d.php = php[i];
    if (j < ours.size()) d.ours = ours[j];
    return d;
  }
  return std::nullopt;
}

}  // namespace phpq::tools
