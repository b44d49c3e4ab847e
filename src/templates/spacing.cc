/*
 * Rewrites one tag in three steps: SplitTag cuts it into opener, inside and closer, the scanner
 * turns the inside into tokens, and JoinTokens puts them together with blanks chosen from the
 * token kinds, not from the source. "{{x|upper}}" thus becomes "{{ x | upper }}". Input that is no
 * tag, or holds a token of kind Other, is returned as it came.
 */
#include "templates/spacing.h"

#include "base/utf8.h"
#include "templates/texts.h"

namespace phpq::templates {

namespace {

bool EndsWithBlank(const std::string& s) { return !s.empty() && s.back() == ' '; }

// Two rules may both ask for a blank at the same place; testing the last character leaves just
// one, and none at the front.
void AddBlank(std::string& out) {
  if (!out.empty() && out.back() != ' ') out.push_back(' ');
}

bool GluesAfter(TemplateTokenKind prev) {
  return prev == TemplateTokenKind::kOther || prev == TemplateTokenKind::kOperator ||
         prev == TemplateTokenKind::kPunctuation;
}

}  // namespace

SplitTagResult SplitTag(std::string_view text) {
  SplitTagResult r;
  if (text.size() <= 3) return r;
  std::string_view closer_text;
  if (text.substr(0, 2) == kPrintOpener) {
    closer_text = kPrintCloser;
  } else if (text.substr(0, 2) == kTagOpener) {
    closer_text = kTagCloser;
  } else {
    return r;
  }
  const size_t opener_len = text[2] == kTrimMarker ? 3 : 2;
  size_t close = text.rfind(closer_text);
  if (close == std::string_view::npos || close < opener_len) return r;
  // In "{{ x -}}" the closer is found at 6 and moved to 5 to take in the marker. In "{{-}}" both
  // places are 3, so the one dash stays with the opener and the inside is empty.
  if (close > opener_len && text[close - 1] == kTrimMarker) --close;
  r.is_tag = true;
  r.opener = text.substr(0, opener_len);
  r.inner = text.substr(opener_len, close - opener_len);
  r.closer = text.substr(close);
  return r;
}

std::string JoinTokens(const std::vector<TemplateToken>& tokens) {
  std::string out;
  TemplateTokenKind prev = TemplateTokenKind::kOther;
  for (const TemplateToken& t : tokens) {
    switch (t.Kind) {
      case TemplateTokenKind::kEnd:
        return std::string(base::TrimSpace(out));
      case TemplateTokenKind::kSpace:
        // Leaves prev alone, so blanks in the source have no say in the result.
        continue;
      case TemplateTokenKind::kString:
      case TemplateTokenKind::kNumber:
      case TemplateTokenKind::kIdentifier:
      case TemplateTokenKind::kPath:
      case TemplateTokenKind::kReservedWord:
      case TemplateTokenKind::kAtName:
        if (!GluesAfter(prev)) AddBlank(out);
        out.append(t.Text);
        break;
      case TemplateTokenKind::kOperator:
        AddBlank(out);
        out.append(t.Text);
        out.push_back(' ');
        break;
      case TemplateTokenKind::kPunctuation:
        if (t.Text == "(" || t.Text == "[") {
          if (prev == TemplateTokenKind::kString || prev == TemplateTokenKind::kNumber ||
              prev == TemplateTokenKind::kOperator) {
            AddBlank(out);
          }
          out.append(t.Text);
        } else if (t.Text == "," || t.Text == ";") {
          out.append(t.Text);
          out.push_back(' ');
        } else if (t.Text == ":") {
          AddBlank(out);
          out.append(t.Text);
          out.push_back(' ');
        } else {
          out.append(t.Text);
        }
        break;
      case TemplateTokenKind::kOther:
        break;
    }
    prev = t.Kind;
  }
  return std::string(base::TrimSpace(out));
}

std::string NormalizeTagSpacing(std::string_view text) {
  if (text.size() <= 1) return std::string(text);
  const SplitTagResult split = SplitTag(text);
  if (!split.is_tag) return std::string(text);
  const std::vector<TemplateToken> tokens = ScanTemplateExpression(split.inner);
  if (tokens.empty()) return std::string(text);
  for (const TemplateToken& t : tokens) {
    // JoinTokens drops Other tokens, so joining "a & b" would lose the "&"; the text is left
    // unchanged instead.
    if (t.Kind == TemplateTokenKind::kOther) return std::string(text);
  }
  const std::string body = JoinTokens(tokens);
  std::string out(split.opener);
  // An empty body adds no blanks: "{{ }}" becomes "{{}}".
  if (!body.empty() && body.front() != ' ') out.push_back(' ');
  out.append(body);
  if (!out.empty() && !EndsWithBlank(out) && !body.empty()) out.push_back(' ');
  out.append(split.closer);
  return out;
}

}  // namespace phpq::templates
