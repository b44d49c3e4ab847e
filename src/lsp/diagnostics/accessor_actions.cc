// Getter and setter actions for the property under the cursor and for all
// properties of the class; the generator writes the methods.

#include "lsp/diagnostics/accessor_actions.h"

#include <utility>

#include "base/text.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/property_hook_typing.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"

namespace phpq::lsp::diagnostics {
namespace {

using symbols::SymbolKind;
using symbols::SymbolPtr;

// Both ends are inclusive, so a cursor right behind the last byte still counts as inside. Where
// two nodes touch, both hold the shared offset and the callers take the first.
bool Holds(const ast::Node* n, int64_t offset) {
  const auto* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr && p->StartPos <= offset && offset <= p->EndPos;
}

// Looks at the top-level statements and, through recursion, at those inside namespaces. A class
// declared within a function body or a condition is not found. The depth limit bounds the
// recursion.
const ast::StmtClass* ClassNodeAt(const ast::NodeList& statements, int64_t offset, int depth) {
  if (depth > 64) return nullptr;
  for (const ast::Node* s : statements) {
    if (const auto* cls = ast::As<ast::StmtClass>(s)) {
      if (Holds(cls, offset)) return cls;
    } else if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      if (const ast::StmtClass* inner = ClassNodeAt(ns->Statements, offset, depth + 1))
        return inner;
    }
  }
  return nullptr;
}

// The file's property symbol declared by the property node.
SymbolPtr PropertySymbol(const std::vector<SymbolPtr>& own, const ast::Node* property) {
  const auto* p = property->GetPosition();
  if (p == nullptr) return nullptr;
  // The start offset is the link between node and symbol, so the symbols must come from the same
  // text as the tree; after an edit, older offsets would match nothing or another property.
  for (const SymbolPtr& s : own)
    if (s->kind == SymbolKind::kProperty && s->pos && s->pos->StartPos == p->StartPos) return s;
  return nullptr;
}

// Gathers what the generator needs from three places: the list's type and modifiers, which all
// properties of one declaration share, the property node, and the doc comment of its symbol. A
// property without a readable name gives none.
std::optional<navigation::AccessorProperty> PropertyInfoOf(const ast::StmtPropertyList* list,
                                                           const ast::Node* property,
                                                           const std::vector<SymbolPtr>& own) {
  const std::string_view name = symbols::PropertyVarName(property);
  if (name.empty()) return std::nullopt;
  navigation::AccessorProperty info;
  info.name = std::string(name);
  if (list->Type != nullptr) info.native_type = symbols::TypeHintSourceText(list->Type);
  for (const ast::Node* m : list->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id == nullptr) continue;
    // PHP keywords ignore case, so "Private" and "private" must compare equal. Without a
    // visibility word the default of AccessorProperty stays.
    const std::string word = base::AsciiLowerText(id->Value);
    if (word == "readonly") info.read_only = true;
    if (word == "static") info.is_static = true;
    if (word == "protected") info.visibility = symbols::Visibility::kProtected;
    if (word == "private") info.visibility = symbols::Visibility::kPrivate;
  }
  if (const auto* p = ast::As<ast::StmtProperty>(property); p != nullptr && p->ReadonlyToken)
    info.read_only = true;
  if (const SymbolPtr s = PropertySymbol(own, property); s != nullptr && s->doc) {
    const phpdoc::DocBlock doc = phpdoc::ParseDocComment(*s->doc);
    if (doc.var_type) info.doc_type = std::string(base::TrimAsciiSpace(doc.var_type.TypeString()));
  }
  // The declared type wins over the documented one: for "array" with a doc type of "string[]",
  // type is "array" while doc_type still carries "string[]".
  info.type = !info.native_type.empty() ? info.native_type : info.doc_type;
  return info;
}

// Static properties are left out here, so the actions for the whole class skip them. Only property
// declarations are read; a property promoted from a constructor parameter is not among them.
std::vector<navigation::AccessorProperty> AllProperties(const ast::StmtClass* cls,
                                                        const std::vector<SymbolPtr>& own) {
  std::vector<navigation::AccessorProperty> out;
  for (const ast::Node* s : cls->Statements) {
    const auto* list = ast::As<ast::StmtPropertyList>(s);
    if (list == nullptr) continue;
    for (const ast::Node* p : list->Properties)
      if (auto info = PropertyInfoOf(list, p, own); info && !info->is_static)
        out.push_back(std::move(*info));
  }
  return out;
}

// Works in two steps within the declaration under the cursor: the property that holds the offset,
// else the first one with a name. In "private int $a, $b;" a cursor on "$b" gives b, and one on
// "int" gives a. Static properties are returned too, so the caller has to filter them.
std::optional<navigation::AccessorProperty> PropertyAt(const ast::StmtClass* cls, int64_t offset,
                                                       const std::vector<SymbolPtr>& own) {
  for (const ast::Node* s : cls->Statements) {
    const auto* list = ast::As<ast::StmtPropertyList>(s);
    if (list == nullptr || !Holds(list, offset)) continue;
    for (const ast::Node* p : list->Properties)
      if (Holds(p, offset)) return PropertyInfoOf(list, p, own);
    for (const ast::Node* p : list->Properties)
      if (auto info = PropertyInfoOf(list, p, own)) return info;
    return std::nullopt;
  }
  return std::nullopt;
}

// PHP method names ignore case, and the set holds lower-cased names from ExistingMethodNames, so
// the generated name is lowered before the lookup. The type is passed along because GetterName
// takes it into account besides the property's name.
bool GetterMissing(const navigation::AccessorProperty& p, const navigation::MethodNameSet& e) {
  return !e.contains(base::AsciiLowerText(navigation::GetterName(p.name, p.type)));
}
// A read-only property never lacks a setter, so no setter action is offered for it.
bool SetterMissing(const navigation::AccessorProperty& p, const navigation::MethodNameSet& e) {
  return !p.read_only && !e.contains(base::AsciiLowerText(navigation::SetterName(p.name)));
}

// The flags are a bit mask, and one missing accessor of a requested kind is enough. With both bits
// set, a class that has all its getters but lacks one setter still yields true.
bool AnyAccessorMissing(const std::vector<navigation::AccessorProperty>& all,
                        const navigation::MethodNameSet& e, int flags) {
  for (const auto& p : all) {
    if (p.is_static) continue;
    if ((flags & navigation::kGenerateGetters) && GetterMissing(p, e)) return true;
    if ((flags & navigation::kGenerateSetters) && SetterMissing(p, e)) return true;
  }
  return false;
}

}  // namespace

// Symbols without an owner are skipped. The keys are lowered with types::LowerText, and lookups
// must lower the class name the same way or they miss.
OwnerMemberMap OwnerMembers(const std::vector<SymbolPtr>& fresh) {
  OwnerMemberMap map;
  for (const SymbolPtr& s : fresh)
    if (s != nullptr && !s->owner_fqcn.empty())
      map[types::LowerText(s->owner_fqcn.view())].push_back(s);
  return map;
}

ClassAt ClassAtOffset(const ast::Node* root, int64_t offset, const std::vector<SymbolPtr>& fresh,
                      const workspace::Workspace& project, const std::string& path) {
  const auto* file = ast::As<ast::Root>(root);
  if (file == nullptr) return {};
  const ast::StmtClass* cls = ClassNodeAt(file->Statements, offset, 0);
  const auto* id = cls != nullptr ? ast::As<ast::Identifier>(cls->Name) : nullptr;
  if (id == nullptr || id->Value.empty()) return {};
  const int32_t start = cls->Position.StartPos;
  // The start offset is compared besides the name because one file may declare the same short name
  // in two namespaces; each node then gets its own full name.
  for (const SymbolPtr& s : fresh)
    if (s->kind == SymbolKind::kClass && s->name == id->Value && s->pos &&
        s->pos->StartPos == start)
      return {cls, s->fqcn};
  // Falls back to the index when the fresh symbols have no match. Offsets there may belong to
  // older text, so the short name alone decides and the first class of that name is taken.
  for (const SymbolPtr& s : project.SymbolsForFile(path))
    if (s != nullptr && s->kind == SymbolKind::kClass && s->name == id->Value)
      return {cls, s->fqcn};
  return {};
}

CursorClass FindCursorClass(const ast::Node* root, int64_t offset,
                            const workspace::Workspace& project, const std::string& path) {
  CursorClass out;
  const auto* file = ast::As<ast::Root>(root);
  if (file == nullptr) return out;
  const ast::StmtClass* node = ClassNodeAt(file->Statements, offset, 0);
  const auto* id = node != nullptr ? ast::As<ast::Identifier>(node->Name) : nullptr;
  if (id == nullptr || id->Value.empty()) return out;
  // The order matters: the owner map and the class lookup below both read out.fresh.
  out.fresh = symbols::CollectSharedFileSymbols(path, root);
  out.owners = OwnerMembers(out.fresh);
  out.cls = ClassAtOffset(root, offset, out.fresh, project, path);
  return out;
}

symbols::SymbolList MergeMembers(symbols::SymbolList indexed, const std::vector<SymbolPtr>* fresh,
                                 std::string_view class_name, std::string_view path) {
  if (fresh == nullptr || fresh->empty()) return indexed;
  const std::string lower_class = types::LowerText(class_name);
  const std::string lower_path = types::LowerText(path);
  symbols::SymbolList out;
  for (SymbolPtr& s : indexed) {
    // Both conditions are needed. Members that come from a trait or a parent have another owner
    // and stay, and so do those of a class with the same name in another file. Only what the fresh
    // symbols replace is left out.
    if (s != nullptr && types::LowerText(s->owner_fqcn.view()) == lower_class &&
        types::LowerText(s->file.view()) == lower_path)
      continue;
    out.push_back(std::move(s));
  }
  out.insert(out.end(), fresh->begin(), fresh->end());
  return out;
}

navigation::MethodNameSet ExistingMethodNames(const symbols::SymbolList& members) {
  navigation::MethodNameSet names;
  for (const SymbolPtr& s : members)
    if (s != nullptr && s->kind == SymbolKind::kMethod) names.insert(base::AsciiLowerText(s->name));
  return names;
}

// Copies the leading indentation of the line on which the first positioned member starts, so
// generated code follows the class's own style. A class without such a member gets the default.
// StartLine counts from 1 and LineTextAt from 0, hence the subtraction.
std::string MemberIndent(std::string_view text, const ast::StmtClass* cls) {
  for (const ast::Node* s : cls->Statements) {
    const auto* p = s != nullptr ? s->GetPosition() : nullptr;
    if (p == nullptr || p->StartLine <= 0) continue;
    const std::string line = LineTextAt(text, p->StartLine - 1);
    const size_t end = line.find_first_not_of(kIndentChars);
    return line.substr(0, end == std::string::npos ? line.size() : end);
  }
  return std::string(kDefaultIndent);
}

TextEdit InsertBeforeClosingBrace(std::string_view text, const ast::StmtClass* cls,
                                  const std::vector<std::string>& methods) {
  std::string body = "\n";
  for (size_t i = 0; i < methods.size(); ++i) {
    if (i > 0) body += kMemberSeparator;
    body += methods[i];
  }
  body += "\n";
  TextEdit edit;
  const lexer::Token* brace = cls->CloseBraceToken;
  // Without a brace token, the end of the class node serves as the insertion point.
  const int64_t at = brace != nullptr ? brace->Pos.StartPos : cls->Position.EndPos;
  int64_t line_start = at;
  while (line_start > 0 && text[static_cast<size_t>(line_start - 1)] != '\n') --line_start;
  const std::string_view before =
      text.substr(static_cast<size_t>(line_start), static_cast<size_t>(at - line_start));
  const bool alone = before.find_first_not_of(" \t") == std::string_view::npos;
  // Alone on its line: the code takes whole lines above it; else it goes
  // right in front of the brace ("class A {}" keeps its head).
  const int64_t where = alone ? line_start : at;
  edit.range.start = {LineOf(text, where), Utf16Column(text, where)};
  // Start and end are equal, so the edit inserts and replaces nothing. Columns count UTF-16 units,
  // the default in the Language Server Protocol, not bytes.
  edit.range.end = edit.range.start;
  edit.new_text = body;
  return edit;
}

// Finds the class, collects the method names it already has, then offers actions for the property
// under the cursor, followed by those for the whole class. Nothing is added without a tree, a
// project or a named class at the offset.
void AppendAccessorActions(const ActionInput& in, std::vector<CodeAction>* out) {
  if (in.root == nullptr || !in.project) return;
  const int64_t offset = in.Offset();
  CursorClass computed;
  if (in.cursor_class == nullptr) computed = FindCursorClass(in.root, offset, *in.project, in.path);
  // A class already worked out for the request is reused. Otherwise the reference points at the
  // local above, which therefore has to live until the end of the function.
  const CursorClass& cursor = in.cursor_class != nullptr ? *in.cursor_class : computed;
  const ClassAt& cls = cursor.cls;
  if (cls.node == nullptr || cls.name.empty()) return;
  const OwnerMemberMap& owners = cursor.owners;
  const auto own_it = owners.find(types::LowerText(cls.name));
  const std::vector<SymbolPtr>* own = own_it == owners.end() ? nullptr : &own_it->second;
  // Gives the calls below an empty list to refer to when the file has no symbols for this class.
  static const std::vector<SymbolPtr> kNone;
  // Methods from used traits count as existing, so no accessor is offered that a trait already
  // supplies. The file's own members replace the indexed ones, which lets a getter typed but not
  // yet saved count too.
  const navigation::MethodNameSet existing = ExistingMethodNames(
      MergeMembers(in.project->MembersWithTraits(cls.name), own, cls.name, in.path));
  const std::vector<navigation::AccessorProperty> all =
      AllProperties(cls.node, own != nullptr ? *own : kNone);
  const std::string indent = MemberIndent(in.text, cls.node);
  const int level = in.project->LexerPHPVersion();
  auto action = [&](std::string title, const std::vector<navigation::AccessorProperty>& props,
                    int flags) {
    const std::vector<std::string> methods =
        navigation::GenerateAccessors(props, flags, existing, indent, level);
    // The generator has the last word: when it returns no methods, no action appears, even though
    // the checks below found something missing.
    if (methods.empty()) return;
    CodeAction a;
    a.title = std::move(title);
    a.kind = std::string(kRefactorKind);
    a.edit = SingleDocumentEdit(in.uri, {InsertBeforeClosingBrace(in.text, cls.node, methods)});
    out->push_back(std::move(a));
  };
  const std::optional<navigation::AccessorProperty> p =
      PropertyAt(cls.node, offset, own != nullptr ? *own : kNone);
  if (p && !p->is_static) {
    const bool getter = GetterMissing(*p, existing);
    const bool setter = SetterMissing(*p, existing);
    const std::string tail = p->name + "'";
    if (getter) action(std::string(kGetterTitlePrefix) + tail, {*p}, navigation::kGenerateGetters);
    if (setter) action(std::string(kSetterTitlePrefix) + tail, {*p}, navigation::kGenerateSetters);
    // One missing accessor is enough for the combined action. With a getter present and the setter
    // missing, the list holds the setter action and this one, and the generator receives the
    // existing names along with both flags.
    if (getter || setter)
      action(std::string(kAccessorsTitlePrefix) + tail, {*p},
             navigation::kGenerateGetters | navigation::kGenerateSetters);
  }
  // The whole property list goes to the generator, not just the properties that lack a getter; the
  // existing names go with it.
  if (AnyAccessorMissing(all, existing, navigation::kGenerateGetters))
    action(std::string(kAllGettersTitle), all, navigation::kGenerateGetters);
  if (AnyAccessorMissing(all, existing, navigation::kGenerateSetters))
    action(std::string(kAllSettersTitle), all, navigation::kGenerateSetters);
  if (AnyAccessorMissing(all, existing,
                         navigation::kGenerateGetters | navigation::kGenerateSetters))
    action(std::string(kAllAccessorsTitle), all,
           navigation::kGenerateGetters | navigation::kGenerateSetters);
}

}  // namespace phpq::lsp::diagnostics
