// Declarations of undefined variables: one line per variable the request's
// reports name, each with the type the global declarations of the open
// projects give it, inserted behind the file's header; and one action for
// every variable the file's stored reports name, when that is more.

#include "lsp/diagnostics/undefined_variable_fix.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "infer/type_graph.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/diagnostics/missing_methods_fix.h"
#include "lsp/diagnostics/typed_inspection_pass.h"
#include "lsp/text_positions.h"
#include "types/intern.h"
#include "types/type.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::lsp::diagnostics {

namespace texts = inspect::texts;

using types::Type;
using types::TypeKind;

// The variable a report names, by the message of its code.
std::string UndefinedVariableName(std::string_view code, std::string_view message) {
  // The definite message ends with the name, so everything behind the prefix is taken; the other
  // message goes on after the name, which is cut at the first separator. A message of any other
  // form gives an empty name, which the caller skips.
  if (code == texts::kUndefinedVariable) {
    if (!message.starts_with(texts::kUndefinedVariablePrefix)) return {};
    return std::string(message.substr(texts::kUndefinedVariablePrefix.size()));
  }
  if (code == texts::kUndefinedVariableMay) {
    if (!message.starts_with(texts::kUndefinedVariableMayPrefix)) return {};
    const std::string_view rest = message.substr(texts::kUndefinedVariableMayPrefix.size());
    const size_t sep = rest.find(texts::kUndefinedVariableMaySeparator);
    if (sep == std::string_view::npos) return {};
    return std::string(rest.substr(0, sep));
  }
  return {};
}

// Unknown parts dropped: nothing when nothing known is left.
Type SimplifyDeclaredType(const Type& t) {
  if (!t || t.Is(TypeKind::kUnknown)) return {};
  if (const auto* a = t.As<types::ArrayType>()) {
    // An array stays an array when its element is unknown: the element is dropped and the array
    // kept, so the known half of the type is not lost.
    if (!a->elem) return t;
    return types::MakeArrayType(SimplifyDeclaredType(a->elem));
  }
  // Members are simplified one by one and the empty ones left out: a union of int and unknown
  // keeps int, and one of unknown parts alone gives nothing.
  if (const auto* u = t.As<types::UnionType>()) {
    std::vector<Type> kept;
    for (const Type& m : u->types)
      if (Type s = SimplifyDeclaredType(m)) kept.push_back(std::move(s));
    if (kept.empty()) return {};
    return types::NewUnion(kept);
  }
  if (const auto* i = t.As<types::IntersectionType>()) {
    std::vector<Type> kept;
    for (const Type& m : i->types)
      if (Type s = SimplifyDeclaredType(m)) kept.push_back(std::move(s));
    if (kept.empty()) return {};
    // A single part left over is returned as itself, so no intersection of one member is built.
    if (kept.size() == 1) return kept.front();
    return types::MakeIntersectionType(std::move(kept));
  }
  if (const auto* n = t.As<types::NullableType>()) {
    Type inner = SimplifyDeclaredType(n->inner);
    // That null is possible is still known here, but not what else is, so the result is mixed and
    // not nothing.
    if (!inner) return types::MixedType();
    return types::MakeNullableType(std::move(inner));
  }
  // Everything else passes unchanged, generic types included: their arguments are not searched for
  // unknown parts.
  return t;
}

namespace {

// The name is lower-cased but the constant is not, so the constant has to be written in lower case
// for the two to match.
bool IsFallbackType(const Type& t) {
  const auto* s = t.As<types::SimpleType>();
  return s != nullptr && types::LowerText(s->name) == kFallbackTypeText;
}

// The type the graph gives the variable just inside the declaration.
Type VarTypeFromGraph(const infer::TypeGraph& graph, const symbols::Symbol& decl,
                      std::string_view name) {
  // One past the start lies inside the declaration, where the variable is looked up. `decl.pos`
  // must be set; GlobalVariableTypeText skips declarations without it before calling.
  const infer::VarTypeResult r = graph.VarTypeAt(name, decl.pos->StartPos + 1);
  return r.found && r.type ? SimplifyDeclaredType(r.type) : Type();
}

// The assignment nearest behind the declaration's start: inside its span
// first, else the first after it.
Type BindingTypeFromGraph(const infer::TypeGraph& graph, const symbols::Symbol& decl,
                          std::string_view name) {
  const int32_t start = decl.pos->StartPos;
  // An end before the start is raised to the start, so the span is never negative.
  const int32_t end = std::max(decl.pos->EndPos, start);
  const infer::VarBinding* inside = nullptr;
  const infer::VarBinding* behind = nullptr;
  const std::string lower = types::LowerText(name);
  for (const infer::VarBinding& b : graph.VarBindings()) {
    if (!b.type || static_cast<int32_t>(b.Pos) < start) continue;
    if (types::LowerText(b.Name.View()) != lower) continue;
    // The reference picks which of the two candidates this binding competes for, and the smallest
    // position wins in each. With a span of 100 to 120 and bindings at 90, 105, 112 and 200, the
    // one at 90 is skipped, 105 wins inside and 200 behind, and 105 is returned; without 105 and
    // 112 it would be 200.
    const infer::VarBinding*& slot = static_cast<int32_t>(b.Pos) <= end ? inside : behind;
    if (slot == nullptr || b.Pos < slot->Pos) slot = &b;
  }
  const infer::VarBinding* pick = inside != nullptr ? inside : behind;
  return pick != nullptr ? SimplifyDeclaredType(pick->type) : Type();
}

// Graphs built afresh during one call, by file; a file that does not parse
// is kept as null.
using FreshGraphs = std::map<std::string, std::shared_ptr<const infer::TypeGraph>>;

// The file's graph for its current text (an open document's own version),
// as the typed diagnostics build it; null when nothing new comes of it.
std::shared_ptr<const infer::TypeGraph> FreshGraph(const GraphSources& sources,
                                                   const lookups::ProjectPtr& project,
                                                   const std::string& file,
                                                   const infer::TypeGraph* stored,
                                                   FreshGraphs* fresh) {
  if (sources.env == nullptr) return nullptr;
  const auto it = fresh->find(file);
  // A null kept from an earlier round is returned as well, so a file that cannot be read or parsed
  // is tried once per call and not once per declaration.
  if (it != fresh->end()) return it->second;
  std::shared_ptr<const infer::TypeGraph> graph;
  if (const Text text = lookups::ReadDocumentText(*sources.env, file)) {
    if (parsecache::ParsedFilePtr parsed = lookups::ParseDocument(project.get(), file, *text);
        parsed != nullptr && parsed->root != nullptr) {
      TypeGraphRequest request;
      request.workspace = project.get();
      request.path = file;
      request.root = parsed->root;
      // Root and parse come from the same object, which is what lets FileTypeGraph keep the graph;
      // an open document's next request can then reuse it. No other workspaces are set, so the
      // graph is built over this project alone.
      request.parsed = parsed;
      request.documents = sources.documents;
      graph = FileTypeGraph(request);
    }
  }
  // FileTypeGraph may answer from a cache with the very graph the caller already asked. Asking it
  // again would bring nothing, so that counts as no fresh graph.
  if (graph.get() == stored) graph = nullptr;
  fresh->emplace(file, graph);
  return graph;
}

// The class names the type holds, lower-cased, without a leading backslash.
void CollectClassNames(const Type& t, std::set<std::string>* out, int depth = 0) {
  // The depth limit bounds the recursion on deeply nested types. A class name below it is not
  // collected, and TypeTextFor then leaves it in the text as it stands unless it also occurs
  // higher up.
  if (!t || depth > 32) return;
  if (const auto* c = t.As<types::ClassType>()) {
    std::string_view n = c->fqcn;
    if (n.starts_with('\\')) n.remove_prefix(1);
    out->insert(types::LowerText(n));
  } else if (const auto* a = t.As<types::ArrayType>()) {
    CollectClassNames(a->elem, out, depth + 1);
  } else if (const auto* u = t.As<types::UnionType>()) {
    for (const Type& m : u->types) CollectClassNames(m, out, depth + 1);
  } else if (const auto* i = t.As<types::IntersectionType>()) {
    for (const Type& m : i->types) CollectClassNames(m, out, depth + 1);
  } else if (const auto* n = t.As<types::NullableType>()) {
    CollectClassNames(n->inner, out, depth + 1);
  } else if (const auto* g = t.As<types::GenericType>()) {
    CollectClassNames(g->base, out, depth + 1);
    for (const Type& m : g->args) CollectClassNames(m, out, depth + 1);
  }
}

// The backslash keeps a qualified name in one token, and the hyphen does the same for words such
// as "class-string", whose halves would otherwise be looked up as names of their own. Bytes from
// 0x80 are allowed in PHP names.
bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string TypeTextFor(const Type& type, const assist::ImportContext& target) {
  const std::string text = type.TypeString();
  std::set<std::string> classes;
  CollectClassNames(type, &classes);
  if (classes.empty()) return text;
  // The type text holds full names: each one that is a class of the type is
  // written afresh for the target; keywords and shape keys stay.
  const assist::ImportContext global;
  std::string out;
  // The text is cut into runs of name characters, and what lies between them is copied as it is.
  // In "array<int, App\User>" the brackets, comma and space pass through, "array" and "int" are
  // copied because they are not among the collected classes, and "App\User" is rewritten for the
  // target.
  for (size_t i = 0; i < text.size();) {
    if (!NameChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && NameChar(text[end])) ++end;
    std::string_view token = std::string_view(text).substr(i, end - i);
    std::string_view bare = token.starts_with('\\') ? token.substr(1) : token;
    // A class type may carry a word that is also a builtin type name; that word is copied and not
    // turned into a class reference.
    if (classes.count(types::LowerText(bare)) != 0 && !IsBuiltinTypeName(bare)) {
      out += RetargetTypeName(bare, global, target);
    } else {
      out += token;
    }
    i = end;
  }
  return out;
}

// Gathers a type from each declaration in two ways, its own type text and the type graph of its
// file, and merges them into one union. Every path on which nothing usable is found ends in the
// fallback text. The order of `projects` matters: for each declaration the first project with a
// graph for the file is the one that is asked.
std::string GlobalVariableTypeText(const std::vector<lookups::ProjectPtr>& projects,
                                   std::string_view name, const GraphSources& sources,
                                   const assist::ImportContext* target) {
  const std::string fallback(kFallbackTypeText);
  if (projects.empty()) return fallback;
  std::vector<symbols::SymbolPtr> decls;
  for (const lookups::ProjectPtr& p : projects)
    for (symbols::SymbolPtr& s : p->LookupGlobalVariable(name))
      if (s != nullptr) decls.push_back(std::move(s));
  if (decls.empty()) return fallback;
  // Sorted by file, then by position with declarations without one last, then by name, so the
  // types are gathered in an order that does not hang on how the projects or their lookups list
  // them.
  std::stable_sort(decls.begin(), decls.end(), [](const auto& a, const auto& b) {
    if (a->file != b->file) return a->file.view() < b->file.view();
    if (a->pos.has_value() != b->pos.has_value()) return a->pos.has_value();
    if (a->pos && b->pos) {
      if (a->pos->StartPos != b->pos->StartPos) return a->pos->StartPos < b->pos->StartPos;
      if (a->pos->EndPos != b->pos->EndPos) return a->pos->EndPos < b->pos->EndPos;
    }
    return a->name < b->name;
  });
  std::vector<Type> gathered;
  FreshGraphs fresh;
  for (const symbols::SymbolPtr& d : decls) {
    if (!d->return_type.empty()) {
      if (Type t = SimplifyDeclaredType(types::NormalizeType(types::ParseTypeText(d->return_type))))
        gathered.push_back(std::move(t));
    }
    // Without a file there is no graph to ask, and without a position no place to ask it about;
    // only the declared type, if any, counts then.
    if (d->file.empty() || !d->pos) continue;
    const std::string file(d->file.view());
    for (const lookups::ProjectPtr& p : projects) {
      const std::shared_ptr<const infer::TypeGraph> graph = p->TypeGraphFor(file);
      if (graph == nullptr) continue;
      // The stored graph may be missing the variable or be older than the
      // file's text: then one built from the text answers.
      const infer::TypeGraph* in_hand = graph.get();
      Type t = VarTypeFromGraph(*graph, *d, name);
      std::shared_ptr<const infer::TypeGraph> rebuilt;
      // Three attempts in order of cost and precision: the stored graph at the declaration, a
      // graph of the current text at the same place, and last the nearest assignment. That last
      // search runs on the rebuilt graph if there is one, even when it gave no type at the
      // declaration.
      if (!t) {
        rebuilt = FreshGraph(sources, p, file, graph.get(), &fresh);
        if (rebuilt != nullptr) {
          in_hand = rebuilt.get();
          t = VarTypeFromGraph(*rebuilt, *d, name);
        }
      }
      if (!t) t = BindingTypeFromGraph(*in_hand, *d, name);
      if (t) gathered.push_back(std::move(t));
      // The first project with a graph settles the matter even if no type came of it; later
      // projects are not asked about this declaration.
      break;
    }
  }
  if (gathered.empty()) return fallback;
  // The fallback type says nothing beside a more exact one, so it is dropped as soon as another
  // type was gathered: fallback and int leave int, while the fallback alone stays.
  if (std::any_of(gathered.begin(), gathered.end(),
                  [](const Type& t) { return !IsFallbackType(t); }))
    gathered.erase(std::remove_if(gathered.begin(), gathered.end(), IsFallbackType),
                   gathered.end());
  const Type merged = SimplifyDeclaredType(types::NewUnion(gathered));
  if (!merged) return fallback;
  const std::string text = target != nullptr ? TypeTextFor(merged, *target) : merged.TypeString();
  if (text.empty() || types::LowerText(text) == kNoInformationTypeText) return fallback;
  return text;
}

int64_t HeaderEndLine(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // The rest behind the last newline is a line too, even when empty, so the count is the
      // number of newlines plus one.
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  auto trimmed = [](std::string_view s) {
    // The carriage return goes as well, so files with CRLF line ends compare and count as blank
    // like the others.
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
      s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  };
  const int64_t n = static_cast<int64_t>(lines.size());
  auto blank = [&](int64_t i) { return trimmed(lines[static_cast<size_t>(i)]).empty(); };
  auto next_non_blank = [&](int64_t from) {
    while (from < n && blank(from)) ++from;
    return from;
  };
  if (n <= 1) return 1;
  int64_t j = next_non_blank(1);
  if (j < n) {
    const std::string_view t = trimmed(lines[static_cast<size_t>(j)]);
    bool lead = !kLeadLine.empty() && t == kLeadLine;
    for (std::string_view p : kLeadPrefixes) lead = lead || t.starts_with(p);
    // At most one lead line is passed over. It does not move the result by itself: if no header
    // line follows, the answer is still 1.
    if (lead) j = next_non_blank(j + 1);
  }
  int64_t last = -1;
  for (int64_t i = j; i < n; ++i) {
    // Blank lines between header lines do not end the header; the first other line that is no
    // header line does.
    if (blank(i)) continue;
    const std::string_view t = trimmed(lines[static_cast<size_t>(i)]);
    bool header = false;
    for (std::string_view p : kHeaderPrefixes) header = header || t.starts_with(p);
    if (!header) break;
    last = i;
  }
  if (last < 0) return 1;
  return next_non_blank(last + 1);
}

TextEdit VariableDeclarationsEdit(std::string_view text, const std::vector<std::string>& names,
                                  const std::function<std::string(const std::string&)>& type_of) {
  std::string block;
  // With no names the block stays empty and `type_of` is not called, so an empty function may be
  // passed by a caller that wants only the position.
  for (const std::string& name : names) {
    if (!block.empty()) block += '\n';
    block += kDeclarationOpen;
    block += type_of(name);
    block += kDeclarationMiddle;
    block += name;
    block += kDeclarationClose;
  }
  std::string_view body = text;
  // The byte order mark is three bytes on the first line, so removing it changes no line number.
  // Removing the "#!" line does, and that line is added back below.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // A first line starting "#!" is no opening line of its own.
  bool shebang = false;
  if (body.starts_with("#!")) {
    const size_t nl = body.find('\n');
    body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
    shebang = true;
  }
  const std::string head = types::LowerText(body.substr(0, kOpenTagText.size()));
  const size_t nl = body.find('\n');
  const std::string_view first = nl == std::string_view::npos ? body : body.substr(0, nl);
  TextEdit edit;
  // The tag is compared in lower case, so its spelling in the document does not matter. A first
  // line that holds the marker gets the separate block instead, like a text without an opening
  // tag.
  if (head == kOpenTagText && first.find(kFirstLineMarker) == std::string_view::npos) {
    const int64_t line = HeaderEndLine(body) + (shebang ? 1 : 0);
    edit.range.start = {line, 0};
    edit.range.end = edit.range.start;
    edit.new_text = block + "\n";
    return edit;
  }
  // A new PHP block of its own, behind a "#!" line when there is one.
  const int64_t line = shebang ? 1 : 0;
  edit.range.start = {line, 0};
  edit.range.end = edit.range.start;
  edit.new_text = std::string(kOpenTagText) + "\n" + block + std::string(kNewBlockClose);
  return edit;
}

void AppendUndefinedVariableActions(const ActionInput& in, std::vector<CodeAction>* out) {
  std::set<std::string> definite, maybe;
  std::vector<std::string> names;
  std::vector<Diagnostic> answered;
  // Keeps each name once in `names` but notes in the sets under which code it was reported; the
  // same name may be in both. It is used again for the stored reports further down, on the same
  // sets.
  auto take = [&](std::string_view code, std::string_view message) {
    std::string name = UndefinedVariableName(code, message);
    if (name.empty()) return;
    (code == texts::kUndefinedVariable ? definite : maybe).insert(name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const Diagnostic& d : in.params.context.diagnostics) {
    if (!IsOwnSource(d)) continue;
    if (d.code.text != texts::kUndefinedVariable && d.code.text != texts::kUndefinedVariableMay)
      continue;
    answered.push_back(d);
    take(d.code.text, d.message);
  }
  if (names.empty()) return;
  std::vector<lookups::ProjectPtr> projects;
  // The document's own project goes first, since GlobalVariableTypeText lets the first project
  // with a graph answer; the loop below leaves it out so that its declarations are not gathered
  // twice.
  if (in.project) projects.push_back(in.project);
  if (in.env.projects != nullptr) {
    in.env.projects->registry().ForEach([&](const lookups::ProjectPtr& p) {
      if (p && p != in.project) projects.push_back(p);
    });
  }
  // The names the declarations write are read where they land: the first
  // statement behind the file's header, else where the cursor is.
  assist::ImportContext target;
  if (in.root != nullptr) {
    // Run without names, only to learn the line the declarations will land on; the edit itself is
    // thrown away.
    const int64_t line = VariableDeclarationsEdit(in.text, {}, {}).range.start.line;
    int64_t at = OffsetAt(in.text, line, 0);
    // The context is asked for at an offset, so blanks are passed over until it lies on the
    // statement itself and not in the gap before it.
    while (at < static_cast<int64_t>(in.text.size()) &&
           (in.text[static_cast<size_t>(at)] == ' ' || in.text[static_cast<size_t>(at)] == '\t' ||
            in.text[static_cast<size_t>(at)] == '\r' || in.text[static_cast<size_t>(at)] == '\n'))
      ++at;
    target = assist::ImportContextAt(in.root, at);
    if (target == assist::ImportContext{}) target = assist::ImportContextAt(in.root, in.Offset());
  }
  // A name reported only as undefined gets the fallback text without any lookup; one also reported
  // as possibly undefined is looked up. The sets are captured by reference, so a stored report
  // added later can change the answer for the second action.
  auto type_of = [&](const std::string& name) {
    if (definite.count(name) && !maybe.count(name)) return std::string(kFallbackTypeText);
    return GlobalVariableTypeText(projects, name, {&in.env, in.documents}, &target);
  };
  // Sorted so that the declarations come out in the same order however the reports were listed.
  std::sort(names.begin(), names.end());
  CodeAction action;
  action.title = names.size() == 1
                     ? FillText(kDeclareVariableTitle, {names.front()})
                     : FillText(kDeclareVariablesTitle, {std::to_string(names.size())});
  action.kind = std::string(kQuickFixKind);
  action.diagnostics = std::move(answered);
  action.edit = SingleDocumentEdit(in.uri, {VariableDeclarationsEdit(in.text, names, type_of)});
  out->push_back(std::move(action));

  if (!in.project || in.path.empty()) return;
  const size_t before = names.size();
  const auto [stored, found] = in.project->DiagnosticsOf(in.path);
  if (!found) return;
  for (const typecache::CachedDiagnostic& d : stored) {
    if (d.source != kDiagnosticSource) continue;
    take(d.code, d.message);
  }
  // `take` only ever adds names, so an equal count means the stored reports bring nothing new and
  // a second action would repeat the first. With x in the request and x and y stored, the count
  // goes from 1 to 2 and the second action declares both, standing in place of the first and not
  // on top of it.
  if (names.size() == before) return;
  std::sort(names.begin(), names.end());
  CodeAction all;
  all.title = FillText(kDeclareAllVariablesTitle, {std::to_string(names.size())});
  all.kind = std::string(kQuickFixKind);
  all.edit = SingleDocumentEdit(in.uri, {VariableDeclarationsEdit(in.text, names, type_of)});
  out->push_back(std::move(all));
}

}  // namespace phpq::lsp::diagnostics
