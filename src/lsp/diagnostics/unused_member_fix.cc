/*
 * Turns a report about an unused private member into an edit that deletes its declaration. The
 * message yields a name and a kind word, a walk over the syntax tree collects the private
 * declarations matching both, and the one nearest the report's position is chosen. A declaration
 * that goes as a whole is widened to full lines and a doc comment above it, while one property out
 * of several goes with a neighbouring comma. Spans are byte offsets until the final edit turns
 * them into line and UTF-16 column, so the text and the tree must stem from the same content.
 */
#include "lsp/diagnostics/unused_member_fix.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "base/text.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"
#include "symbols/property_hook_typing.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace texts = inspect::texts;

// Byte spans [start, end) of the text.
struct Span {
  int64_t start = 0;
  int64_t end = 0;
};

struct Member {
  Span node;          // where the report may stand
  Span delete_;       // what goes
  bool alone = true;  // the whole declaration goes, not one of several properties
};

bool IsPrivate(const ast::NodeList& modifiers) {
  for (const ast::Node* m : modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    // PHP keywords ignore case, so "PRIVATE" counts too.
    if (id != nullptr && base::AsciiLowerText(id->Value) == "private") return true;
  }
  return false;
}

// A node without a position gives {-1, -1}; callers test for a negative start before they use the
// span.
Span SpanOf(const ast::Node* n) {
  const auto* p = n != nullptr ? n->GetPosition() : nullptr;
  return p == nullptr ? Span{-1, -1} : Span{p->StartPos, p->EndPos};
}

// A newline is not blank here, while an empty piece is.
bool Blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

int64_t LineStart(std::string_view text, int64_t at) {
  while (at > 0 && text[static_cast<size_t>(at - 1)] != '\n') --at;
  return at;
}

// The start of the line after the one holding `at` (the text's end on the
// last line).
int64_t NextLineStart(std::string_view text, int64_t at) {
  // An `at` that stands on a newline belongs to the line this newline ends.
  const size_t nl = text.find('\n', static_cast<size_t>(at));
  return nl == std::string_view::npos ? static_cast<int64_t>(text.size())
                                      : static_cast<int64_t>(nl) + 1;
}

// Whole lines when nothing else stands on them, the doc comment standing
// alone right above taken along; else the span itself.
Span Widen(std::string_view text, Span s) {
  // In "a\n  private $x;\nb" the span [4, 15) has ls 2 and le 16; only spaces stand before it and
  // only the newline behind it, so [2, 16) goes and "a\nb" stays.
  const int64_t ls = LineStart(text, s.start);
  const int64_t le = NextLineStart(text, s.end);
  const std::string_view before = text.substr(static_cast<size_t>(ls), s.start - ls);
  std::string_view after = text.substr(static_cast<size_t>(s.end), le - s.end);
  // The line's own newline has to go first, since Blank would reject it; the "\r" of a CRLF ending
  // passes as blank.
  if (!after.empty() && after.back() == '\n') after.remove_suffix(1);
  if (!Blank(before) || !Blank(after)) return s;
  Span out{ls, le};
  // Steps back over spaces and empty lines, so a doc comment with blank lines below it is found as
  // well.
  int64_t q = ls;
  while (q > 0 && std::string_view(" \t\r\n").find(text[static_cast<size_t>(q - 1)]) !=
                      std::string_view::npos)
    --q;
  if (q >= 2 && text.substr(static_cast<size_t>(q - 2), 2) == "*/") {
    const size_t open = text.rfind("/**", static_cast<size_t>(q - 2));
    if (open != std::string_view::npos &&
        text.substr(open, static_cast<size_t>(q - 2) - open).find("*/") == std::string_view::npos) {
      // With code in front of the comment on its line, the deletion keeps to the member's own
      // lines.
      const int64_t dls = LineStart(text, static_cast<int64_t>(open));
      if (Blank(text.substr(static_cast<size_t>(dls), open - dls))) out.start = dls;
    }
  }
  return out;
}

// Holds the name as a view, so the string it comes from must outlive the finder. Find moves the
// result out, which makes an instance good for one search.
class MemberFinder {
 public:
  MemberFinder(std::string_view name, bool method) : name_(name), method_(method) {}

  std::vector<Member> Find(const ast::Node* root) {
    ast::Walk(root, [&](ast::WalkPath path) {
      const ast::Node* n = path.back().node;
      if (n == nullptr) return ast::WalkControl::kContinue;
      if (const auto* m = ast::As<ast::StmtClassMethod>(n)) {
        const auto* id = ast::As<ast::Identifier>(m->Name);
        // Method names ignore case in PHP. The walk also goes on into method bodies, so methods of
        // classes nested there become candidates too.
        if (method_ && id != nullptr && IsPrivate(m->Modifiers) &&
            base::AsciiLowerText(id->Value) == base::AsciiLowerText(name_)) {
          const Span s = SpanOf(m);
          if (s.start >= 0) out_.push_back({s, s, true});
        }
      } else if (const auto* list = ast::As<ast::StmtPropertyList>(n)) {
        if (!method_ && IsPrivate(list->Modifiers)) Properties(list);
        return ast::WalkControl::kSkipChildren;
      }
      return ast::WalkControl::kContinue;
    });
    return std::move(out_);
  }

 private:
  void Properties(const ast::StmtPropertyList* list) {
    // The "$" is dropped and case is ignored, so properties that differ only in case are all
    // candidates; the distance to the report decides later.
    const std::string want = base::AsciiLowerText(name_.starts_with('$') ? name_.substr(1) : name_);
    const int count = static_cast<int>(list->Properties.size());
    for (int i = 0; i < count; ++i) {
      const ast::Node* p = list->Properties[i];
      if (base::AsciiLowerText(symbols::PropertyVarName(p)) != want) continue;
      const Span own = SpanOf(p);
      const Span whole = SpanOf(list);
      if (own.start < 0 || whole.start < 0) continue;
      // The modifiers, the type and the semicolon belong to the list, so a sole property takes the
      // whole list with it.
      if (count == 1) {
        out_.push_back({own, whole, true});
        continue;
      }
      // One of several: the property with the comma behind it, the last
      // one with the comma before it.
      Span del = own;
      // In `private $a, $b, $c;` removing $a deletes up to the start of $b and leaves `private $b,
      // $c;`.
      if (i + 1 < count) {
        const Span next = SpanOf(list->Properties[i + 1]);
        if (next.start < 0) continue;
        del.end = next.start;
      } else if (i - 1 < static_cast<int>(list->SeparatorTokens.size())) {
        // For $c in the same list i is 2, and separator 1 is the comma before it; deleting from
        // there leaves `private $a, $b;`.
        const lexer::Token* comma = list->SeparatorTokens[i - 1];
        if (comma == nullptr) continue;
        del.start = comma->Pos.StartPos;
      } else {
        continue;
      }
      out_.push_back({own, del, false});
    }
  }

  std::string_view name_;
  bool method_;
  std::vector<Member> out_;
};

Position PositionOf(std::string_view text, int64_t offset) {
  return {LineOf(text, offset), Utf16Column(text, offset)};
}

}  // namespace

// The name runs from the end of the fixed head to the next quote. A message without that quote, or
// with an empty name, gives nothing.
std::optional<UnusedMember> ParseUnusedMemberMessage(std::string_view message) {
  for (std::string_view word : {texts::kMemberMethodWord, texts::kMemberPropertyWord}) {
    const std::string head = std::string(texts::kUnusedPrivateMemberPrefix) + std::string(word) +
                             std::string(texts::kUnusedPrivateMemberSuffix);
    if (!message.starts_with(head)) continue;
    const std::string_view rest = message.substr(head.size());
    const size_t quote = rest.find('\'');
    if (quote == std::string_view::npos || quote == 0) continue;
    return UnusedMember{std::string(rest.substr(0, quote)), std::string(word)};
  }
  return std::nullopt;
}

std::vector<Diagnostic> UnusedMemberDiagnostics(const std::vector<Diagnostic>& diagnostics) {
  std::vector<Diagnostic> out;
  for (const Diagnostic& d : diagnostics)
    if (ParseUnusedMemberMessage(d.message)) out.push_back(d);
  return out;
}

std::optional<TextEdit> RemoveUnusedMemberEdit(std::string_view text, const ast::Node* root,
                                               const Diagnostic& diagnostic) {
  const std::optional<UnusedMember> parsed = ParseUnusedMemberMessage(diagnostic.message);
  if (!parsed || root == nullptr) return std::nullopt;
  const bool method = parsed->word == texts::kMemberMethodWord;
  const std::vector<Member> members = MemberFinder(parsed->name, method).Find(root);
  if (members.empty()) return std::nullopt;
  // The member the report stands on, else the nearest: another class may
  // declare a used member of the same name.
  const int64_t at = OffsetAt(text, diagnostic.range.start.line, diagnostic.range.start.character);
  const Member* best = nullptr;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const Member& m : members) {
    // Zero inside the node, else the bytes to its nearer end. With nodes at [100, 120) and [300,
    // 330) and a report at 290, the distances are 170 and 10, and the second is taken.
    const int64_t distance =
        at < m.node.start ? m.node.start - at : (at > m.node.end ? at - m.node.end : 0);
    // The strict comparison keeps the first in tree order on a tie.
    if (distance < best_distance) {
      best = &m;
      best_distance = distance;
    }
  }
  Span del = best->delete_;
  // A property cut out of a list keeps its exact span, which already ends or starts at the right
  // comma.
  if (best->alone) del = Widen(text, del);
  TextEdit edit;
  edit.range.start = PositionOf(text, del.start);
  edit.range.end = PositionOf(text, del.end);
  return edit;
}

std::optional<CodeAction> RemoveUnusedMemberAction(const std::string& uri, std::string_view text,
                                                   const ast::Node* root,
                                                   const Diagnostic& diagnostic) {
  // Parsed here as well because the title needs the word and the name, which the edit does not
  // carry.
  const std::optional<UnusedMember> parsed = ParseUnusedMemberMessage(diagnostic.message);
  if (!parsed) return std::nullopt;
  std::optional<TextEdit> edit = RemoveUnusedMemberEdit(text, root, diagnostic);
  if (!edit) return std::nullopt;
  CodeAction action;
  action.title = FillText(kRemoveUnusedMemberTitle, {parsed->word, parsed->name});
  action.kind = std::string(kQuickFixKind);
  action.diagnostics.push_back(diagnostic);
  action.edit = SingleDocumentEdit(uri, {std::move(*edit)});
  return action;
}

}  // namespace phpq::lsp::diagnostics
