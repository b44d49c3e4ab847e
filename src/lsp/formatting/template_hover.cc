/*
 * Builds the Markdown shown when hovering over a word in a template. TemplateHover finds the word
 * at the offset and tries it as a filter (only after a pipe), a function, a tag and a variable, in
 * that order; the first hit is rendered by the matching Markdown function. Filters, functions and
 * tags share one lookup, FindRule, which searches the workspace's list and then the built-in
 * table. Variables have their own lookup, which weighs the text's declarations against the
 * template index.
 */
#include "lsp/formatting/template_hover.h"

#include "base/text.h"
#include "lsp/formatting/front_texts.h"
#include "lsp/formatting/template_completion.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/identifiers.h"
#include "templates/catalogue.h"
#include "templates/declarations.h"
#include "templates/registrations.h"
#include "templates/signatures.h"
#include "templates/template_index.h"
#include "templates/visible.h"

namespace phpq::lsp::formatting {
namespace {

// Lowering ASCII letters keeps the length, so texts of different sizes are refused without
// building lowered copies.
bool SameLowered(std::string_view a, std::string_view b) {
  return a.size() == b.size() && base::AsciiLowerText(a) == base::AsciiLowerText(b);
}

template <class Rule>
const std::string& NameOf(const Rule& r) {
  // Block rules are known by Keyword, the other rules by Name. The choice must be made at compile
  // time, since the branch not taken would name a field the type lacks.
  if constexpr (requires { r.Keyword; }) {
    return r.Keyword;
  } else {
    return r.Name;
  }
}

// The project's list (built-ins included) in any case, then the built-in
// table exactly. The match is copied out before the lease gives the list
// back to the pool.
template <class Rule, class Pool, class Fill>
std::optional<Rule> FindRule(const workspace::Workspace* workspace, std::string_view name,
                             Pool& pool, Fill fill, const std::vector<Rule>& builtins) {
  if (workspace != nullptr) {
    auto list = pool.Take();
    for (const Rule& r : fill(workspace, *list)) {
      if (SameLowered(NameOf(r), name)) return r;
    }
  }
  // Here case matters: without a workspace, "Upper" does not find a built-in "upper".
  for (const Rule& r : builtins) {
    if (NameOf(r) == name) return r;
  }
  return std::nullopt;
}

// The identifier at the offset or ending right before it, the end of the
// text included.
IdentifierSpan WordSpanAt(std::string_view text, int64_t offset) {
  const auto size = static_cast<int64_t>(text.size());
  if (offset < 0 || offset > size) return {};
  // No byte stands at the end of the text, so the last one is asked instead: for "abc" and offset
  // 3 that is index 2. Empty text has no last byte and gives the default span.
  if (offset == size) return offset == 0 ? IdentifierSpan{} : IdentifierSpanAt(text, offset - 1);
  return IdentifierSpanAt(text, offset);
}

}  // namespace

// The lambda's auto& return type passes the list on by reference; plain auto would copy every rule
// on each lookup.
std::optional<templates::FunctionRule> FindTemplateFilter(const workspace::Workspace* workspace,
                                                          std::string_view name) {
  return FindRule(
      workspace, name, templates::FunctionRuleListPool(),
      [](const workspace::Workspace* w, templates::FunctionRuleList& l) -> auto& {
        return templates::AllFilters(w, l);
      },
      templates::BuiltinFilters());
}

// Leases from the same pool as the filter lookup, but fills the list with functions.
std::optional<templates::FunctionRule> FindTemplateFunction(const workspace::Workspace* workspace,
                                                            std::string_view name) {
  return FindRule(
      workspace, name, templates::FunctionRuleListPool(),
      [](const workspace::Workspace* w, templates::FunctionRuleList& l) -> auto& {
        return templates::AllFunctions(w, l);
      },
      templates::BuiltinFunctions());
}

// Compares keywords only, so a rule's closing word does not find its rule here.
std::optional<templates::BlockRule> FindTemplateBlock(const workspace::Workspace* workspace,
                                                      std::string_view name) {
  return FindRule(
      workspace, name, templates::BlockRuleListPool(),
      [](const workspace::Workspace* w, templates::BlockRuleList& l) -> auto& {
        return templates::AllBlocks(w, l);
      },
      templates::BuiltinBlocks());
}

// Three sources in order of use: a declaration in the text that has a type, then the origin the
// index knows, then the untyped declaration. The name is compared without regard to case.
std::optional<TemplateVariableRecord> FindTemplateVariable(const workspace::Workspace* workspace,
                                                           std::string_view path,
                                                           std::string_view text,
                                                           std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::optional<templates::TemplateVariable> local;
  for (templates::TemplateVariable& v : templates::TemplateVariables(text)) {
    if (SameLowered(v.Name, name)) {
      local = std::move(v);
      // The first declaration of the name decides, even if a later one carries a type.
      break;
    }
  }
  if (local && !local->Type.empty())
    return TemplateVariableRecord{local->Name, local->Origin, local->Type};
  if (workspace != nullptr) {
    const std::string template_name = TemplateNameOf(workspace, path);
    if (!template_name.empty()) {
      const templates::TemplateIndexPtr index = templates::TemplateIndexFor(workspace);
      if (index && !templates::TemplateNames(index.get()).empty()) {
        if (auto origin = templates::VariableOriginOf(index.get(), template_name, name, -1)) {
          TemplateVariableRecord record{std::move(origin->Name), std::move(origin->Origin), {}};
          // The index supplies the origin, but the spelling used in this text is kept. The type
          // stays empty on this path.
          if (local) record.name = local->Name;
          return record;
        }
      }
    }
  }
  if (local) return TemplateVariableRecord{local->Name, local->Origin, local->Type};
  return std::nullopt;
}

// Starts from the beginning of the word at the offset, so every position inside the word gives the
// same answer. Unlike InFilterPosition, it accepts a single "|" with no blank: in "x|upper" the
// word starts at 2, the byte before it is "|" and the one before that is "x", so the result is
// true. "a||b" gives false.
bool IsAfterFilterPipe(std::string_view text, int64_t offset) {
  const IdentifierSpan span = WordSpanAt(text, offset);
  if (!span.found) return false;
  int64_t p = std::min<int64_t>(span.start, static_cast<int64_t>(text.size()));
  while (p > 0 && base::IsBlank(text[p - 1])) --p;
  if (p >= 2 && text.substr(p - 2, 2) == "|>") return true;
  return p >= 1 && text[p - 1] == '|' && !(p >= 2 && text[p - 2] == '|');
}

// The signature goes into the code block and the description follows; the example part, with its
// opening and closing text, is left out when the rule has none.
std::string TemplateCallableMarkdown(const templates::FunctionRule& rule) {
  std::string out(kTemplateHoverCodeOpen);
  out += templates::SignatureText(rule);
  out += kTemplateHoverCodeClose;
  out += rule.Description;
  if (!rule.Example.empty()) {
    out += kTemplateHoverExampleOpen;
    out += rule.Example;
    out += kTemplateHoverExampleClose;
  }
  return out;
}

// Closer, branch and example are each added only when the rule has one. The branch depends on the
// HasBranch flag, not on whether its text is empty.
std::string TemplateBlockMarkdown(const templates::BlockRule& rule) {
  std::string out(kTemplateHoverCodeOpen);
  out += rule.Syntax;
  out += kTemplateHoverCodeClose;
  out += rule.Description;
  if (!rule.Closer.empty()) {
    out += kTemplateHoverCloserLead;
    out += rule.Closer;
    out += kTemplateHoverCloserEnd;
  }
  if (rule.HasBranch) {
    out += kTemplateHoverBranchLead;
    out += rule.Branch;
    out += '`';
  }
  if (!rule.Example.empty()) {
    out += kTemplateHoverExampleOpen;
    out += rule.Example;
    out += kTemplateHoverExampleClose;
  }
  return out;
}

std::string TemplateVariableMarkdown(const TemplateVariableRecord& variable) {
  std::string out(kTemplateHoverCodeOpen);
  out += variable.name;
  if (!variable.type.empty()) {
    out += kTemplateHoverTypeSeparator;
    out += variable.type;
  }
  out += kTemplateHoverCodeClose;
  // The origin is wrapped as a view so that both arms have one type and no string is copied.
  out += variable.origin.empty() ? kTemplateHoverUnknownOrigin : std::string_view(variable.origin);
  return out;
}

std::optional<std::string> TemplateHover(const workspace::Workspace* workspace,
                                         std::string_view path, std::string_view text,
                                         int64_t offset) {
  const IdentifierSpan span = WordSpanAt(text, offset);
  if (!span.found) return std::nullopt;
  const std::string word(
      text.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.end - span.start)));
  // The first test covers an offset in the blanks before the word or at its start, the second an
  // offset inside it. A name that is no known filter falls through to the lookups below.
  if (InFilterPosition(text, offset) || IsAfterFilterPipe(text, offset)) {
    if (auto f = FindTemplateFilter(workspace, word)) return TemplateCallableMarkdown(*f);
  }
  // The order matters when names collide: a function hides a tag or variable of the same name, and
  // a tag hides a variable.
  if (auto f = FindTemplateFunction(workspace, word)) return TemplateCallableMarkdown(*f);
  if (auto b = FindTemplateBlock(workspace, word)) return TemplateBlockMarkdown(*b);
  if (auto v = FindTemplateVariable(workspace, path, text, word))
    return TemplateVariableMarkdown(*v);
  return std::nullopt;
}

}  // namespace phpq::lsp::formatting
