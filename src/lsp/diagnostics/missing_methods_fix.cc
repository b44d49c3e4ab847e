// "Implement Missing Methods": stubs of the abstract and interface methods
// a concrete class under the cursor still lacks, unsaved methods counted.

#include "lsp/diagnostics/missing_methods_fix.h"

#include <array>
#include <functional>
#include <unordered_map>
#include <utility>

#include "ast/nodes.h"
#include "base/text.h"
#include "lsp/diagnostics/accessor_actions.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/name_resolution.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"

namespace phpq::lsp::diagnostics {

namespace {

constexpr std::array<std::string_view, 17> kBuiltinTypeNames = {
    "self", "void", "mixed", "never",  "parent", "static",   "null",     "false",  "true",
    "bool", "int",  "float", "string", "array",  "iterable", "callable", "object",
};
constexpr std::string_view kSelfType = "self";
constexpr std::string_view kParentType = "parent";

bool Holds(const ast::Node* n, int32_t offset) {
  const ast::Position* p = n->GetPosition();
  return p != nullptr && p->StartPos <= offset && offset <= p->EndPos;
}

const ast::NodeList* MemberList(const ast::Node* n) {
  if (const auto* c = ast::As<ast::StmtClass>(n)) return &c->Statements;
  if (const auto* i = ast::As<ast::StmtInterface>(n)) return &i->Statements;
  if (const auto* t = ast::As<ast::StmtTrait>(n)) return &t->Statements;
  return nullptr;
}

// Statements of the file, of its namespaces and of its class-likes, depth
// first in source order; the grammar nests these three levels at most.
const ast::Node* FindMethodNodeIn(const ast::NodeList& statements, const symbols::Symbol& method,
                                  int depth) {
  if (depth > 3) return nullptr;
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    if (const auto* m = ast::As<ast::StmtClassMethod>(s)) {
      if (symbols::IdentifierText(m->Name) != method.name) continue;
      if (method.pos && method.pos->StartPos != 0 && !Holds(s, method.pos->StartPos)) continue;
      return s;
    }
    const ast::NodeList* inner = nullptr;
    if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      inner = &ns->Statements;
    } else {
      inner = MemberList(s);
    }
    if (inner == nullptr) continue;
    if (const ast::Node* found = FindMethodNodeIn(*inner, method, depth + 1)) return found;
  }
  return nullptr;
}

// Each declaring file parsed once per request; a file that does not parse
// is kept as null.
using ParseMap = std::unordered_map<std::string, parsecache::ParsedFilePtr>;

const parsecache::ParsedFilePtr& DeclaringParse(const ActionInput& in, const std::string& file,
                                                ParseMap* parses) {
  auto it = parses->find(file);
  if (it != parses->end()) return it->second;
  parsecache::ParsedFilePtr parsed;
  if (const Text text = lookups::ReadDocumentText(in.env, file))
    parsed = lookups::ParseDocument(in.project.get(), file, *text);
  if (parsed != nullptr && parsed->root == nullptr) parsed = nullptr;
  return parses->emplace(file, std::move(parsed)).first->second;
}

// The declared types of each stub rewritten for the target file, read from
// the tree of the file that declares the method; a stub whose method is
// declared only in a doc comment, or whose file does not parse, stays as
// the generator made it (full names).
void EnrichStubs(const ActionInput& in, const assist::ImportContext& target,
                 const std::function<symbols::SymbolList(std::string_view)>& members,
                 std::vector<navigation::MissingMethod>* stubs) {
  ParseMap parses;
  for (navigation::MissingMethod& stub : *stubs) {
    symbols::SymbolPtr method;
    const std::string lower = base::AsciiLowerText(stub.name);
    for (const symbols::SymbolPtr& m : members(stub.owner)) {
      if (m != nullptr && m->kind == symbols::SymbolKind::kMethod &&
          base::AsciiLowerText(m->name) == lower) {
        method = m;
        break;
      }
    }
    if (method == nullptr || method->is_docblock || method->file.empty()) continue;
    const std::string file(method->file.view());
    const parsecache::ParsedFilePtr& parsed = DeclaringParse(in, file, &parses);
    if (parsed == nullptr) continue;
    const auto* node = ast::As<ast::StmtClassMethod>(FindMethodNode(parsed->root, *method));
    if (node == nullptr) continue;
    const assist::ImportContext from =
        assist::ImportContextAt(parsed->root, method->pos ? method->pos->StartPos : 0);
    // "parent" would name the target's own parent: written as the
    // declaring class's.
    const ast::Position* at = node->GetPosition();
    const std::string parent = ParentClassAt(parsed->root, at != nullptr ? at->StartPos : 0, from);
    // The stub keeps the indexed parameter list (its names, defaults and
    // the parameters this language level has); only the types come from
    // the tree, matched by name.
    for (symbols::ParamInfo& p : stub.params) {
      const ast::Parameter* match = nullptr;
      for (const ast::Node* n : node->Parameters) {
        const auto* param = ast::As<ast::Parameter>(n);
        const auto* var = param == nullptr ? nullptr : ast::As<ast::ExprVariable>(param->Var);
        if (var == nullptr) continue;
        std::string_view name = symbols::IdentifierText(var->Name);
        if (name.starts_with('$')) name.remove_prefix(1);
        if (name == p.name) {
          match = param;
          break;
        }
      }
      if (match == nullptr) continue;
      p.type = TypeTextFromNode(match->Type, from, target, stub.owner, parent);
      p.type_from_docblock = false;
    }
    stub.return_type = TypeTextFromNode(node->ReturnType, from, target, stub.owner, parent);
    stub.return_type_from_doc = false;
    stub.types_as_written = true;
  }
}

}  // namespace

bool IsBuiltinTypeName(std::string_view name) {
  std::string_view n = base::TrimAsciiSpace(name);
  if (n.starts_with('\\')) n.remove_prefix(1);
  for (std::string_view w : kBuiltinTypeNames)
    if (base::EqualsAsciiFold(w, n)) return true;
  return false;
}

std::string RetargetTypeName(std::string_view name, const assist::ImportContext& from,
                             const assist::ImportContext& to, std::string_view self_class,
                             std::string_view parent_class) {
  const std::string_view n = base::TrimAsciiSpace(name);
  if (n.empty()) return {};
  std::string full;
  if (!self_class.empty() && base::EqualsAsciiFold(n, kSelfType)) {
    full = std::string(self_class.starts_with('\\') ? self_class.substr(1) : self_class);
  } else if (!parent_class.empty() && base::EqualsAsciiFold(n, kParentType)) {
    full = std::string(parent_class.starts_with('\\') ? parent_class.substr(1) : parent_class);
  } else if (IsBuiltinTypeName(n)) {
    return std::string(n.starts_with('\\') ? n.substr(1) : n);
  } else {
    full = assist::ResolveImportedName(from, n);
  }
  if (full.empty()) return std::string(n);
  std::string shortened = assist::ShortenName(to, full);
  // The short form must read back as the same class in the target (an
  // import of the same short name elsewhere would capture it).
  if (shortened.empty() || !base::EqualsAsciiFold(assist::ResolveImportedName(to, shortened), full))
    return "\\" + full;
  return shortened;
}

std::string TypeTextFromNode(const ast::Node* type, const assist::ImportContext& from,
                             const assist::ImportContext& to, std::string_view self_class,
                             std::string_view parent_class) {
  if (type == nullptr) return {};
  const ast::NodeList* members = nullptr;
  char separator = 0;
  if (const auto* u = ast::As<ast::UnionType>(type)) {
    members = &u->Types;
    separator = '|';
  } else if (const auto* i = ast::As<ast::IntersectionType>(type)) {
    members = &i->Types;
    separator = '&';
  } else if (const auto* n = ast::As<ast::Nullable>(type)) {
    std::string inner = TypeTextFromNode(n->Expr, from, to, self_class, parent_class);
    return inner.empty() ? std::string() : "?" + inner;
  }
  if (members == nullptr) {
    return RetargetTypeName(symbols::TypeHintSourceText(type), from, to, self_class, parent_class);
  }
  // The grammar nests one level (an intersection inside a union), so the
  // recursion stays shallow.
  std::string out;
  for (const ast::Node* m : *members) {
    std::string text = TypeTextFromNode(m, from, to, self_class, parent_class);
    if (text.empty()) return {};
    if (!out.empty()) out += separator;
    // "(A&B)|C": without the parentheses it would read as another type.
    if (separator == '|' && ast::As<ast::IntersectionType>(m) != nullptr) {
      out += '(' + text + ')';
    } else {
      out += text;
    }
  }
  return out;
}

std::string ParentClassAt(const ast::Node* root, int32_t offset,
                          const assist::ImportContext& from) {
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr) return {};
  // A class lies in the file or in a namespace, never deeper; a namespace
  // without braces may not span its statements, so each is looked into.
  auto in = [&](const ast::NodeList& statements, auto& self, int depth) -> std::string {
    for (const ast::Node* s : statements) {
      if (s == nullptr) continue;
      if (const auto* c = ast::As<ast::StmtClass>(s)) {
        if (!Holds(s, offset)) continue;
        if (c->Extends == nullptr) return {};
        return assist::ResolveImportedName(from, symbols::TypeHintSourceText(c->Extends));
      }
      if (const auto* ns = ast::As<ast::StmtNamespace>(s); ns != nullptr && depth == 0) {
        if (std::string found = self(ns->Statements, self, 1); !found.empty()) return found;
      }
    }
    return {};
  };
  return in(r->Statements, in, 0);
}

const ast::Node* FindMethodNode(const ast::Node* root, const symbols::Symbol& method) {
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr || method.name.empty()) return nullptr;
  return FindMethodNodeIn(r->Statements, method, 0);
}

void AppendMissingMethodsAction(const ActionInput& in, const std::vector<Diagnostic>& answered,
                                std::vector<CodeAction>* out) {
  if (in.root == nullptr || !in.project) return;
  CursorClass computed;
  if (in.cursor_class == nullptr)
    computed = FindCursorClass(in.root, in.Offset(), *in.project, in.path);
  const CursorClass& cursor = in.cursor_class != nullptr ? *in.cursor_class : computed;
  const ClassAt& cls = cursor.cls;
  if (cls.node == nullptr || cls.name.empty()) return;
  const OwnerMemberMap& owners = cursor.owners;
  for (const ast::Node* m : cls.node->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id != nullptr && base::AsciiLowerText(id->Value) == "abstract") return;
  }
  const workspace::Workspace& project = *in.project;
  const std::string& path = in.path;
  auto members = [&](std::string_view name) {
    const auto it = owners.find(types::LowerText(name));
    return MergeMembers(project.MembersWithTraits(name), it == owners.end() ? nullptr : &it->second,
                        name, path);
  };
  std::vector<navigation::MissingMethod> missing = navigation::CollectMissingMethods(
      cls.name, [&](std::string_view n) { return project.LookupSymbol(n); }, members);
  if (missing.empty()) return;
  const ast::Position* class_pos = cls.node->GetPosition();
  EnrichStubs(in, assist::ImportContextAt(in.root, class_pos != nullptr ? class_pos->StartPos : 0),
              members, &missing);
  const navigation::MethodNameSet existing = ExistingMethodNames(members(cls.name));
  const std::vector<std::string> stubs =
      navigation::RenderMethodStubs(missing, existing, MemberIndent(in.text, cls.node));
  if (stubs.empty()) return;
  CodeAction action;
  action.title = std::string(kImplementMissingMethodsTitle);
  action.kind = std::string(kQuickFixKind);
  action.diagnostics = answered;
  action.edit = SingleDocumentEdit(in.uri, {InsertBeforeClosingBrace(in.text, cls.node, stubs)});
  out->push_back(std::move(action));
}

}  // namespace phpq::lsp::diagnostics
