/*
 * Turns an inferred type into the Markdown shown on hover. A request starts at a byte offset,
 * takes the narrowest typed span of the document's type graph there and tries to tie its type to a
 * class-like symbol. If that works, the card shows the class's declaration with its notice and doc
 * text; otherwise it shows the printed type alone. No state is kept between calls apart from what
 * the environment and project passed in hold.
 */
#include "lsp/hover/type_hover.h"

#include "base/text.h"
#include "infer/type_graph.h"
#include "inspect/views.h"
#include "lsp/hover/context_hovers.h"
#include "lsp/hover/hover_texts.h"
#include "lsp/hover/symbol_hover.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/symbol_texts.h"
#include "symbols/symbol_kind.h"
#include "types/union.h"

namespace phpq::lsp::hover {
namespace {

using lookups::SymbolPtr;
using types::Type;
using types::TypeKind;

// Deeper than any array the printer shows, so that a seven-deep array is
// still counted as too deep.
constexpr int kNestingWalkLimit = 7;

// A function or constant found under the name becomes null here, so ClassOfName goes on to its
// next source instead of stopping at it.
SymbolPtr ClassLikeOnly(SymbolPtr s) {
  return s != nullptr && symbols::IsClassLike(s->kind) ? s : nullptr;
}

// The sources are tried in order and the first class-like wins: the projects, the builtin index,
// then anywhere, and last a builtin by short name.
SymbolPtr ClassOfName(const lookups::LookupEnv& env, const lookups::Project* project,
                      std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  // These words depend on where they are written or name no class at all, so a lookup could hit an
  // unrelated symbol. Letter case does not matter here.
  if (name.empty() || base::EqualsAsciiFold(name, "self") ||
      base::EqualsAsciiFold(name, "static") || base::EqualsAsciiFold(name, "parent") ||
      base::EqualsAsciiFold(name, "object"))
    return nullptr;
  if (SymbolPtr s = ClassLikeOnly(lookups::FindByFullNameInProjects(env, name))) return s;
  // The document's own project is asked directly only when the environment carries no project
  // list.
  if (env.projects == nullptr && project != nullptr) {
    if (SymbolPtr s =
            ClassLikeOnly(lookups::FindByFullName(project->LookupSymbolCandidates(name), name)))
      return s;
  }
  if (auto builtins = lookups::BuiltinIndex(env, project)) {
    if (SymbolPtr s = ClassLikeOnly(lookups::FindByFullName(builtins->LookupAll(name), name)))
      return s;
  }
  if (SymbolPtr s = ClassLikeOnly(lookups::FindByFullNameAnywhere(env, name))) return s;
  // A qualified name stops before this step. Otherwise App\Foo could end up at a builtin that
  // shares nothing but the short name Foo.
  if (name.find('\\') == std::string_view::npos)
    return ClassLikeOnly(lookups::LookupBuiltinByShortName(env, project, lookups::ShortName(name)));
  return nullptr;
}

}  // namespace

// A plain type counts 1 and each array around it adds 1, so int[][] gives 3. Union members are
// summed, not compared: int[]|string gives 2 + 1, plus 1 for mixing an array with another member,
// so 4.
int TypeNestingDepth(const Type& type, int depth) {
  if (type.IsAbsent() || depth > kNestingWalkLimit) return 0;
  if (const auto* a = type.As<types::ArrayType>()) return 1 + TypeNestingDepth(a->elem, depth + 1);
  if (const auto* u = type.As<types::UnionType>()) {
    int sum = 0;
    bool has_array = false;
    for (const Type& m : u->types) {
      sum += TypeNestingDepth(m, depth + 1);
      has_array = has_array || m.Is(TypeKind::kArray);
    }
    return sum + (has_array && u->types.size() >= 2 ? 1 : 0);
  }
  return 1;
}

bool IsMixedOrUnknown(const Type& type) {
  if (type.IsAbsent()) return true;
  // The text needs a local of its own because the trimmed view points into it.
  const std::string text = type.TypeString();
  const std::string_view t = base::TrimAsciiSpace(text);
  return t.empty() || t == "mixed" || t == "unknown";
}

std::string PrintableType(const Type& type) {
  if (type.IsAbsent()) return std::string(kDefaultTypeWord);
  Type t = type;
  if (const auto* u = t.As<types::UnionType>()) {
    // One unknown member makes the whole union print as the default word.
    for (const Type& m : u->types)
      if (m.Is(TypeKind::kUnknown)) return std::string(kDefaultTypeWord);
    // The checks below look at the rebuilt type, not at the argument.
    t = types::NewUnion(u->types);
  }
  // Shapes leave here, so the size and depth limits for arrays do not apply to them.
  if (t.Is(TypeKind::kShape)) return t.TypeString();
  if (const auto* a = t.As<types::ArrayType>()) {
    std::string text = t.TypeString();
    // The walk starts at the element type. A six-deep int array has an element of depth 6 (five
    // arrays and the int) and still prints; a seven-deep one gives 7 and does not.
    if (text.size() > kMaxPrintedArrayBytes || TypeNestingDepth(a->elem, 0) > kMaxPrintedArrayDepth)
      return std::string(kLongArrayWord);
    return text;
  }
  const std::string text = t.TypeString();
  const std::string_view trimmed = base::TrimAsciiSpace(text);
  if (trimmed.empty() || base::EqualsAsciiFold(trimmed, kPlaceholderTypeWord))
    return std::string(kDefaultTypeWord);
  return std::string(trimmed);
}

SymbolPtr ClassOfType(const lookups::LookupEnv& env, const lookups::Project* project,
                      const Type& type) {
  if (const auto* c = type.As<types::ClassType>()) return ClassOfName(env, project, c->fqcn);
  // Members are tried in their stored order, and one whose class is not found is passed over: in
  // int|Foo|Bar the result is Foo if it is known, else Bar.
  if (const auto* u = type.As<types::UnionType>()) {
    for (const Type& m : u->types)
      if (SymbolPtr s = ClassOfType(env, project, m)) return s;
    return nullptr;
  }
  if (const auto* n = type.As<types::NullableType>()) return ClassOfType(env, project, n->inner);
  return nullptr;
}

std::string TypeHoverText(const lookups::LookupEnv& env, const lookups::Project* project,
                          const Type& type, const SymbolPtr& symbol) {
  std::string out(kFenceOpen);
  if (symbol != nullptr && symbols::IsClassLike(symbol->kind)) {
    out += lookups::DeclarationText(*symbol);
  } else {
    out += PrintableType(type);
  }
  out += kFenceClose;
  // Without a symbol the card ends at the fence, as the sections below all come from the symbol. A
  // symbol that is not class-like still gets them, under the printed type.
  if (symbol == nullptr) return out;
  const std::string notice =
      lookups::DeprecationNotice(*symbol, project != nullptr ? project->PHPVersion() : "");
  if (!notice.empty()) {
    out += kSectionSeparator;
    out += notice;
  }
  const std::string doc =
      lookups::DocToMarkdown(lookups::SymbolDocComment(project, *symbol, OpenDocumentReader(env)));
  if (!doc.empty()) {
    out += kSectionSeparator;
    out += doc;
  }
  return out;
}

std::optional<std::string> TypeAtPositionMarkdown(const lookups::Document& doc, int64_t offset) {
  // The range is checked before the cast to 32 bits below, which would turn a larger offset into a
  // different position.
  if (doc.project() == nullptr || offset < 0 || offset > INT32_MAX) return std::nullopt;
  const auto graph = TypeGraphOf(doc);
  if (graph == nullptr) return std::nullopt;
  // The span belongs to the graph, so the graph has to stay in scope until the type has been
  // printed.
  const inspect::TypedSpan* span =
      inspect::NarrowestSpanAt(graph->Vertices(), static_cast<int32_t>(offset));
  if (span == nullptr) return std::nullopt;
  const SymbolPtr cls = ClassOfType(doc.env(), doc.project().get(), span->type);
  if (cls != nullptr) return TypeHoverText(doc.env(), doc.project().get(), span->type, cls);
  std::string out(kTypeOnlyOpen);
  out += PrintableType(span->type);
  out += kTypeOnlyClose;
  return out;
}

}  // namespace phpq::lsp::hover
