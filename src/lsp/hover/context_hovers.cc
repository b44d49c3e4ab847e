/*
 * Builds the hovers that depend on where a name stands: a variable, a member after "->" or "::",
 * or a name inside a comment. Variables are answered from the type graph, then the function's doc
 * comment, then the built-in globals. Members are tried in the document's own project first and
 * then in the others of its search scope. Comment names go through doc tags before they are
 * resolved as symbols. A result of none means that no source had an answer.
 */
#include "lsp/hover/context_hovers.h"

#include "base/text.h"
#include "infer/type_graph.h"
#include "lsp/hover/hover_texts.h"
#include "lsp/hover/symbol_hover.h"
#include "lsp/hover/type_hover.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/name_context.h"
#include "lsp/lookups/symbol_texts.h"
#include "phpdoc/parse_doc_comment.h"

namespace phpq::lsp::hover {
namespace {

using lookups::Document;
using lookups::ProjectPtr;
using lookups::SymbolListLease;
using lookups::SymbolPtr;
using symbols::SymbolKind;

constexpr std::string_view kInstanceOperator = "->";
constexpr std::string_view kStaticOperator = "::";

std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

bool IsIdentByte(char c) {
  // The cast is required: isalnum is undefined for a negative char, which a UTF-8 byte can be.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_';
}

// Wraps the text as a complete comment, which is what the parser takes. The content should have
// its own comment marks removed first, as DocLineContent does.
phpdoc::DocBlock ParseOneLine(std::string_view content) {
  return phpdoc::ParseDocComment("/** " + std::string(content) + " */");
}

// The entry of `name` a tool-specific tag gives, else the first of that
// name.
const phpdoc::ParamTag* PickParam(const phpdoc::DocBlock& block, std::string_view name) {
  const phpdoc::ParamTag* first = nullptr;
  for (const phpdoc::ParamTag& p : block.params) {
    if (p.name != name) continue;
    if (p.from_tool_tag) return &p;
    if (first == nullptr) first = &p;
  }
  return first;
}

std::string Fenced(std::string_view body) {
  std::string out(kFenceOpen);
  out += body;
  out += kFenceClose;
  return out;
}

std::string VariableText(std::string_view type, bool by_ref, std::string_view name) {
  std::string body(type);
  body += kVariableTypeEnd;
  if (by_ref) body += kByRefMark;
  body.push_back('$');
  body += name;
  return Fenced(body);
}

// For a line that reads as a parameter tag of exactly this name. The line parser settles the name;
// the full parser then supplies the type, and a tag without a type gives none.
std::optional<std::string> DocTagLineHover(std::string_view text, int64_t line,
                                           std::string_view name) {
  const auto raw = lookups::LineText(text, line);
  if (!raw) return std::nullopt;
  const std::string content = DocLineContent(*raw);
  phpdoc::ParamTag entry;
  if (!lookups::ParseParamTagLine(content, &entry) || entry.name != name) return std::nullopt;
  const phpdoc::DocBlock block = ParseOneLine(content);
  const phpdoc::ParamTag* p = PickParam(block, name);
  if (p == nullptr || p->type.IsAbsent()) return std::nullopt;
  std::string body(kParamTagLead);
  body += p->type.TypeString();
  body += " $";
  body += name;
  std::string out = Fenced(body);
  if (const std::string after = lookups::TextAfterParameterName(content, name); !after.empty()) {
    out += kParagraphBreak;
    out += after;
  }
  return out;
}

// For lines whose tag yields a variable type. That type is not tied to a name in the parsed block,
// so LineMentionsVariable first checks that the line speaks of this variable.
std::optional<std::string> DocTagPrefixHover(std::string_view text, int64_t line,
                                             std::string_view name) {
  const auto raw = lookups::LineText(text, line);
  if (!raw || !LineMentionsVariable(*raw, name)) return std::nullopt;
  const std::string content = DocLineContent(*raw);
  const phpdoc::DocBlock block = ParseOneLine(content);
  if (block.var_type.IsAbsent()) return std::nullopt;
  std::string out = VariableText(block.var_type.TypeString(), false, name);
  if (const std::string after = lookups::TextAfterParameterName(content, name); !after.empty()) {
    out += kParagraphBreak;
    out += after;
  }
  return out;
}

// A type that says nothing useful counts like a missing one, which lets VariableHover go on to its
// next source.
bool WeakType(bool found, const types::Type& type) { return !found || IsMixedOrUnknown(type); }

bool OperatorBefore(std::string_view text, int64_t start, std::string_view op) {
  return start >= 2 && text.substr(static_cast<size_t>(start - 2), 2) == op;
}

// The document's own project is left out because the caller has already asked it. The order of the
// search scope is kept, and the first hit wins.
std::vector<ProjectPtr> OtherProjects(const Document& doc) {
  std::vector<ProjectPtr> out;
  if (doc.env().projects == nullptr) return out;
  for (ProjectPtr& p : doc.env().projects->SearchScope(doc.path(), doc.project()))
    if (p != doc.project()) out.push_back(std::move(p));
  return out;
}

std::string Card(const Document& doc, const lookups::Project* project, const SymbolPtr& s) {
  return SymbolMarkdown(doc.env(), project, s);
}

}  // namespace

std::shared_ptr<const infer::TypeGraph> CachedTypeGraph(const Document& doc) {
  if (doc.project() == nullptr || doc.parsed() == nullptr) return nullptr;
  auto cached = doc.project()->FileCache().GetParse(doc.path(), doc.project()->LexerPHPVersion());
  // Compares the parse by identity: the graph is handed out when the cached parse is the very one
  // the document holds, so its positions fit the document's offsets.
  if (cached && *cached == doc.parsed()) return doc.project()->TypeGraphFor(doc.path());
  return nullptr;
}

// Falls back to the project's graph for the path when the parses differ, where CachedTypeGraph
// gives null.
std::shared_ptr<const infer::TypeGraph> TypeGraphOf(const Document& doc) {
  if (auto graph = CachedTypeGraph(doc)) return graph;
  return doc.project() != nullptr ? doc.project()->TypeGraphFor(doc.path()) : nullptr;
}

// True when the symbol lives in the global namespace and has this name in any case. "\Foo" matches
// a symbol "foo", while "App\Foo" is refused because a separator remains after the leading one is
// dropped.
bool GlobalNameMatch(const SymbolPtr& s, std::string_view name) {
  if (s == nullptr) return false;
  std::string_view own = s->fqcn.empty() ? std::string_view(s->name) : std::string_view(s->fqcn);
  if (own.starts_with('\\')) own.remove_prefix(1);
  if (name.starts_with('\\')) name.remove_prefix(1);
  return own.find('\\') == std::string_view::npos && base::EqualsAsciiFold(own, name);
}

std::string DocLineContent(std::string_view line) {
  std::string s = lookups::StripDocLinePrefix(line);
  std::string_view t = s;
  if (t.starts_with("/**")) {
    t.remove_prefix(3);
  } else if (t.starts_with("/*")) {
    t.remove_prefix(2);
  }
  t = base::TrimAsciiSpace(t);
  if (t.ends_with("*/")) t.remove_suffix(2);
  return std::string(base::TrimAsciiSpace(t));
}

bool LineMentionsVariable(std::string_view line, std::string_view name) {
  const std::string content = DocLineContent(line);
  bool tagged = false;
  for (std::string_view prefix : kVariableTagPrefixes)
    tagged = tagged || content.starts_with(prefix);
  // An empty name would make the needle a bare "$", which any variable on the line would match.
  if (!tagged || name.empty()) return false;
  const std::string needle = "$" + std::string(name);
  const size_t at = content.find(needle);
  if (at == std::string::npos) return false;
  const size_t after = at + needle.size();
  // The name has to end here: "id" is not accepted at "$idx", because "x" continues the
  // identifier.
  return after >= content.size() || !IsIdentByte(content[after]);
}

std::optional<std::string> DocTagVariableHover(std::string_view text, int64_t line,
                                               std::string_view name) {
  if (auto md = DocTagLineHover(text, line, name)) return md;
  return DocTagPrefixHover(text, line, name);
}

// Finds the function around the offset and reparses its tag text for the parameter as a one-line
// comment. Outside a function, or without a typed tag, there is none.
std::optional<DocumentedType> DocTypeOfVariable(const Document& doc, int64_t offset,
                                                std::string_view name) {
  const SymbolPtr fn = lookups::EnclosingFunctionAt(doc.project().get(), doc.path(), offset);
  if (fn == nullptr) return std::nullopt;
  const std::string tag =
      lookups::ParamDescription(lookups::SymbolDocComment(doc.project().get(), *fn, nullptr), name);
  if (tag.empty()) return std::nullopt;
  const phpdoc::DocBlock block = ParseOneLine(tag);
  const phpdoc::ParamTag* p = PickParam(block, name);
  if (p == nullptr || p->type.IsAbsent()) return std::nullopt;
  return DocumentedType{p->type, lookups::TextAfterParameterName(tag, name)};
}

std::optional<std::string> VariableHover(const Document& doc, int64_t offset,
                                         std::string_view name) {
  const lookups::Project* project = doc.project().get();
  if (project == nullptr || offset < 0 || offset > INT32_MAX) return std::nullopt;
  const auto graph = TypeGraphOf(doc);
  if (graph == nullptr) return std::nullopt;
  const infer::VarTypeResult inferred = graph->VarTypeAtEx(name, static_cast<int32_t>(offset));
  // An absent type counts as not found, even if the graph reports a hit.
  types::Type type = inferred.found ? inferred.type : types::Type();
  bool found = inferred.found && !type.IsAbsent();
  bool by_ref = inferred.by_ref;
  const std::optional<DocumentedType> documented = DocTypeOfVariable(doc, offset, name);
  // The documented type replaces a weak inferred one but not a precise one: with "@param User $u",
  // a mixed $u shows User, while an inferred Admin stays.
  if (WeakType(found, type) && documented) {
    type = documented->type;
    found = true;
    if (const SymbolPtr fn = lookups::EnclosingFunctionAt(project, doc.path(), offset)) {
      // The doc tag's type replaces the inferred one here, so the by-reference mark is also taken
      // from the declared parameters, whose names may carry the "$".
      for (const auto& param : fn->params)
        if (param.by_ref && base::EqualsAsciiFold(NoDollar(param.name), name)) by_ref = true;
    }
  }
  // Checked again because the documented type may itself be mixed. A built-in global of that name
  // then answers with its declared type and its own docs.
  if (WeakType(found, type)) {
    const SymbolPtr global = lookups::LookupBuiltin(doc.env(), project, "$" + std::string(name));
    if (global != nullptr && global->kind == SymbolKind::kVar) {
      const std::string_view declared = global->return_type;
      std::string out = VariableText(declared.empty() ? kDefaultTypeWord : declared, false, name);
      const std::string docs =
          lookups::DocToMarkdown(lookups::SymbolDocComment(nullptr, *global, nullptr));
      if (!docs.empty()) {
        out += kParagraphBreak;
        out += docs;
      }
      return out;
    }
  }
  // A mixed type that was found still gets a hover; none is returned when no source gave a type.
  if (!found) return std::nullopt;
  std::string out = VariableText(PrintableType(type), by_ref, name);
  // The tag's description is preferred even where the inferred type won. Without one, the docs of
  // the type's class fill the place.
  if (documented && !documented->description.empty()) {
    out += kParagraphBreak;
    out += documented->description;
  } else if (const SymbolPtr cls = ClassOfType(doc.env(), project, type)) {
    const std::string docs = lookups::DocToMarkdown(
        lookups::SymbolDocComment(project, *cls, OpenDocumentReader(doc.env())));
    if (!docs.empty()) {
      out += kParagraphBreak;
      out += docs;
    }
  }
  return out;
}

std::string EnumCasePropertyMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                                     const SymbolPtr& enum_case, std::string_view property) {
  if (enum_case == nullptr) return {};
  const std::string_view owner = enum_case->owner_fqcn;
  const std::string_view name = enum_case->name;
  std::string out(kFenceOpen);
  // A case's name property is the case's own name, so it can be shown as a literal: "string
  // Suit::Hearts->name = 'Hearts'" for an owner Suit.
  if (property == "name") {
    out += "string ";
    out += owner;
    out += "::";
    out += name;
    out += "->name = '";
    out += name;
    out += "'";
  } else if (property == "value") {
    out += owner;
    out += "::";
    out += name;
    out += "->value";
    // A case without a recorded value shows the property with no "=" part.
    if (const std::string_view value = enum_case->value; !value.empty()) {
      out += " = ";
      out += value;
    }
  } else {
    out += lookups::DeclarationText(*enum_case);
  }
  out += "\n```";
  const std::string notice = lookups::DeprecationNotice(
      *enum_case, project != nullptr ? project->PHPVersion() : std::string());
  if (!notice.empty()) {
    out += kSectionSeparator;
    out += notice;
  }
  const std::string docs = lookups::DocToMarkdown(
      lookups::SymbolDocComment(project, *enum_case, OpenDocumentReader(env)));
  if (!docs.empty()) {
    out += kSectionSeparator;
    out += docs;
  }
  return out;
}

// Tries the sources from the most specific to the widest and returns at the first answer: an enum
// case's property, a static member, then an instance member. For both kinds of member the own
// project comes before the others.
std::optional<std::string> MemberHover(const Document& doc, const lookups::HoverContext& hc) {
  const std::string_view text = doc.text();
  const ProjectPtr& project = doc.project();
  if (project == nullptr || hc.word.empty() || hc.start > INT32_MAX) return std::nullopt;
  const std::string& path = doc.path();
  const std::string_view word = hc.word;
  const auto start = static_cast<int32_t>(hc.start);
  // For "Foo::$bar" the static lookups need the position of the "$", which is what directly
  // follows "::". When there is no such start, the word's own start is used.
  const int64_t b64 = lookups::WordStartIncludingDollar(text, hc.offset);
  const auto b = static_cast<int32_t>(b64 < 0 ? hc.start : b64);
  const bool after_arrow = OperatorBefore(text, hc.start, kInstanceOperator);
  if (after_arrow) {
    // Comes before the member lookups so that the property is shown with its concrete case.
    if (auto fetch = project->EnumCasePropertyAt(path, text, start, word);
        fetch && fetch->enum_case)
      return EnumCasePropertyMarkdown(doc.env(), project.get(), fetch->enum_case, fetch->property);
  }
  if (SymbolPtr s = project->StaticMemberAt(path, text, b, word))
    return Card(doc, project.get(), s);
  {
    SymbolListLease list;
    *list = project->TraitUserMembersAtStaticOperator(path, text, b, word, std::move(*list));
    // One candidate that the member lookup did not take is no answer.
    if (list->size() > 1) return MultiSymbolMarkdown(doc.env(), project.get(), *list);
  }
  // The own project can know the receiver's class without holding the member, so its name is
  // carried into the other projects. The card is built with the project that had the hit.
  if (const std::string owner = project->StaticReceiverClassAt(path, text, b); !owner.empty()) {
    for (const ProjectPtr& p : OtherProjects(doc))
      if (SymbolPtr s = p->FindStaticMemberByClass(owner, word, text, b))
        return Card(doc, p.get(), s);
  }
  if (after_arrow) {
    // May be null when the cached parse is not the document's; the lookups below are then called
    // without a graph. TypeGraphOf is not used here, as its fallback may describe another parse.
    const auto graph = CachedTypeGraph(doc);
    if (SymbolPtr s = project->MemberAtInstanceOperator(path, text, start, word, graph.get()))
      return Card(doc, project.get(), s);
    if (const std::string cls =
            project->ReceiverClassAtInstanceOperator(path, text, start, graph.get());
        !cls.empty()) {
      for (const ProjectPtr& p : OtherProjects(doc))
        if (SymbolPtr s = p->FindMemberByReceiverClass(cls, word, text, start))
          return Card(doc, p.get(), s);
    }
    SymbolListLease list;
    *list = project->TraitUserMembersAtInstanceOperator(path, text, start, word, std::move(*list),
                                                        graph.get());
    // As with the static operator, a single candidate is not taken as an answer.
    if (list->size() > 1) return MultiSymbolMarkdown(doc.env(), project.get(), *list);
  }
  return std::nullopt;
}

std::optional<std::string> HoverInComment(const Document& doc, int64_t offset, int64_t line) {
  const std::string_view text = doc.text();
  // A "$name" is tried as a doc tag's variable first. Without a result the word at the offset
  // still gets its chance below.
  if (const std::string name = lookups::DollarNameAt(text, offset); !name.empty()) {
    if (auto md = DocTagVariableHover(text, line, name)) return md;
  }
  std::string_view w = lookups::WordAt(text, offset);
  if (w.starts_with('\\')) w.remove_prefix(1);
  // Names must begin with an ASCII capital, which keeps ordinary words and type words such as
  // "string" from being looked up as classes.
  if (w.empty() || !base::IsAsciiUpper(w.front())) return std::nullopt;
  const ProjectPtr& project = doc.project();
  const lookups::LookupEnv& env = doc.env();
  SymbolListLease scratch;
  // Names can be resolved against the surrounding code only with a syntax tree; without one the
  // word is looked up as written.
  if (doc.root() != nullptr) {
    const std::string full = lookups::ResolveNameInContext(doc, w, offset);
    if (!full.empty()) {
      if (SymbolPtr s = lookups::LookupSymbolEverywhere(env, project, doc.path(), full, *scratch))
        return Card(doc, project.get(), s);
      std::string_view bare = full;
      if (bare.starts_with('\\')) bare.remove_prefix(1);
      // If "User" resolves to "App\User" and that is not found, the search ends here. Going on
      // with the bare word could show an unrelated global User.
      if (bare != w) return std::nullopt;
    }
  }
  if (SymbolPtr s = lookups::LookupSymbolEverywhere(env, project, doc.path(), w, *scratch))
    return Card(doc, project.get(), s);
  // The short-name lookup may return a class from some namespace, so GlobalNameMatch lets through
  // only a global one with this name.
  if (SymbolPtr s = project->LookupVisibleSymbolByShortName(doc.path(), w); GlobalNameMatch(s, w))
    return Card(doc, project.get(), s);
  return std::nullopt;
}

}  // namespace phpq::lsp::hover
