// Class, interface, trait and enum declarations, their doc members and
// trait uses.

#include "ast/nodes.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/decl_parts.h"
#include "symbols/decl_typing.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"

namespace phpq::symbols::internal {
namespace {

// PHP's built-in interfaces that every enum implements.
constexpr std::string_view kUnitEnumInterface = "UnitEnum";
constexpr std::string_view kBackedEnumInterface = "BackedEnum";

// Where the four class-likes differ.
struct ClassLikeRules {
  SymbolKind kind;
  bool anonymous_allowed;   // an empty name makes an anonymous class
  bool doc_in_modifiers;    // the doc comment may stand before modifiers
  bool templates;           // @template names, bounds and a body template set
  bool generic_extends;     // @extends
  bool generic_implements;  // @implements
  bool generic_uses;        // @use
  bool mixins;              // @mixin
  bool trait_uses;          // used_traits, adaptations and used-trait entries
  bool doc_methods;         // @method
  bool stub_class_fields;   // versioned types, array shape, dynamic properties
  DeprecationSource deprecation;
};

// The tables fill ClassLikeRules by position: swapping two bools in the struct without swapping
// them here still compiles and changes the rules.
constexpr ClassLikeRules kClassRules{
    SymbolKind::kClass,       true, true, true, true, true, true, true, true, true, true,
    DeprecationSource::kClass};
constexpr ClassLikeRules kInterfaceRules{
    SymbolKind::kInterface,  false, false, true, true, true, false, true, false, true, false,
    DeprecationSource::kFull};
constexpr ClassLikeRules kTraitRules{
    SymbolKind::kTrait,      false, false, true, false, false, true, true, true, true, false,
    DeprecationSource::kFull};
// Every flag is off, yet an enum still gets doc type aliases and doc properties, as
// DeclareClassLike declares those for each kind without asking the rules.
constexpr ClassLikeRules kEnumRules{SymbolKind::kEnum,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    false,
                                    DeprecationSource::kDocBlockOnly};

// The parts of a class-like node that the builder reads, whatever its type.
struct ClassLikeNode {
  const ClassLikeRules* rules = nullptr;
  ast::NodeList attribute_groups;
  ast::NodeList modifiers;
  const lexer::Token* keyword = nullptr;
  const ast::Node* name = nullptr;
  const ast::Node* parent = nullptr;  // a class's extends
  ast::NodeList extends;              // an interface's extends
  ast::NodeList implements;
  const ast::Node* backing_type = nullptr;
  ast::NodeList statements;
};

// Brings the four node types into one shape, so DeclareClassLike can read any of them alike. A
// part that a node type lacks stays empty or null, and null rules mean the node is no class-like.
ClassLikeNode ViewOf(const ast::Node* node) {
  ClassLikeNode v;
  if (const auto* c = ast::As<ast::StmtClass>(node)) {
    v = {&kClassRules, c->AttributeGroups, c->Modifiers, c->ClassToken, c->Name, c->Extends,
         {},           c->Implements,      nullptr,      c->Statements};
  } else if (const auto* i = ast::As<ast::StmtInterface>(node)) {
    v = {&kInterfaceRules, i->AttributeGroups, {}, i->InterfaceToken, i->Name,
         nullptr,          i->Extends,         {}, nullptr,           i->Statements};
  } else if (const auto* t = ast::As<ast::StmtTrait>(node)) {
    v = {&kTraitRules, t->AttributeGroups, {}, t->TraitToken, t->Name, nullptr, {}, {},
         nullptr,      t->Statements};
  } else if (const auto* e = ast::As<ast::StmtEnum>(node)) {
    v = {&kEnumRules,   e->AttributeGroups, {},           e->EnumToken, e->Name, nullptr, {},
         e->Implements, e->BackingType,     e->Statements};
  }
  return v;
}

// Names that resolve to nothing are dropped, so the result may be shorter than the list and
// positions need not match.
std::vector<std::string> ResolvedNames(const ast::NodeList& names, const DeclScope& scope) {
  std::vector<std::string> out;
  for (const ast::Node* n : names) {
    std::string name = ResolveNameNode(n, scope);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

std::string_view AfterLastBackslash(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

// Declares one class-like in three stages. The header is resolved in the enclosing scope and
// emitted as a Symbol, then its doc type aliases and used traits follow, and last the scope is
// switched to the class while the body and the doc members are walked. Since the class is emitted
// before its members, an owner stands ahead of what it owns in the file's list.
void DeclarationCollector::DeclareClassLike(const ast::Node* node) {
  ClassLikeNode v = ViewOf(node);
  if (v.rules == nullptr) return;
  const ClassLikeRules& rules = *v.rules;
  std::string name(IdentifierView(v.name));
  std::string fqcn;
  if (name.empty()) {
    // The made-up name is built from the start offset, so an anonymous class needs a position.
    // Only fqcn receives that name; s.name stays empty.
    if (!rules.anonymous_allowed || node->GetPosition() == nullptr) return;
    fqcn = AnonymousClassName(node->Position.StartPos, scope_.file);
  } else {
    fqcn = TopLevelFqcn(name);
  }

  std::string_view doc_text = DocCommentText(
      v.attribute_groups, rules.doc_in_modifiers ? v.modifiers : ast::NodeList{}, v.keyword);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  StubAttributes attrs = ReadStubAttributes(v.attribute_groups);

  // `locals` may point into this leased set, and the body walk reads it through
  // scope_.local_type_names, so the lease has to last until scope_ is restored below.
  NameSetLease local_set = TakeNameSet();
  const NameSet* locals = LocalTypeNameSet(scope_.local_type_names, local_set.get(), &doc);
  NameSetLease header_templates = TakeNameSet();

  // One text for the class and every member its tags declare.
  SharedText shared_doc = ShareText(doc_text);
  Symbol s = NewSymbol(rules.kind);
  s.name = name;
  s.fqcn = fqcn;
  s.doc = shared_doc;
  ApplyVersionFields(doc, attrs, rules.deprecation, s);
  s.set_attributes(BuildAttributeRefs(v.attribute_groups));
  if (rules.templates) {
    // The class's own template names must be in the set before bounds and generic arguments are
    // resolved: with `@template T` and `@extends Base<T>`, T must not be taken for a class.
    TemplateNameSet(scope_.template_names, header_templates.get(), doc.templates);
    s.set_templates(ResolveTemplateBounds(doc.templates, &scope_, header_templates.get()));
    if (rules.generic_extends)
      s.set_generic_extends(ResolveGenericRefs(doc.extends, &scope_, header_templates.get()));
    if (rules.generic_implements)
      s.set_generic_implements(ResolveGenericRefs(doc.implements, &scope_, header_templates.get()));
    if (rules.generic_uses)
      s.set_generic_uses(ResolveGenericRefs(doc.uses, &scope_, header_templates.get()));
  }
  if (rules.stub_class_fields) {
    s.set_versioned_return_types(attrs.versioned_types);
    s.set_array_shape(attrs.array_shape);
    s.allow_dynamic_properties = attrs.dynamic_properties_allowed;
  }
  ApplyModifiers(v.modifiers, s);
  if (v.parent != nullptr) {
    std::string parent = ResolveNameNode(v.parent, scope_);
    if (!parent.empty()) s.mutable_extends().push_back(std::move(parent));
  }
  // set_extends replaces the list, so calling it with a class's empty list would wipe the parent
  // pushed just above.
  if (!v.extends.empty()) s.set_extends(ResolvedNames(v.extends, scope_));
  s.set_implements(ResolvedNames(v.implements, scope_));
  if (rules.kind == SymbolKind::kEnum) {
    // Added after set_implements, which would otherwise replace it. `enum Suit: string` gets
    // BackedEnum and `enum Suit` gets UnitEnum; one is enough because PHP's BackedEnum extends
    // UnitEnum.
    s.mutable_implements().emplace_back(v.backing_type != nullptr ? kBackedEnumInterface
                                                                  : kUnitEnumInterface);
  }
  // Stores trait names and adaptations on the class's own Symbol, so it has to run before Emit;
  // DeclareTraitUses later emits a separate entry for each trait.
  if (rules.trait_uses) {
    for (const ast::Node* st : v.statements) {
      const auto* use = ast::As<ast::StmtTraitUse>(st);
      if (use == nullptr) continue;
      for (std::string& t : ResolvedNames(use->Traits, scope_))
        s.mutable_used_traits().push_back(t);
      CollectTraitAdaptations(use, s);
    }
  }
  if (rules.mixins) {
    for (const std::string& m : doc.mixins) {
      std::string mixin = m.starts_with('\\') ? m.substr(1) : ResolveClassName(m, scope_);
      if (!mixin.empty()) s.mutable_mixins().push_back(std::move(mixin));
    }
  }
  // Copied because Emit takes s by move and the body's template set still needs the list.
  std::vector<types::TemplateParam> templates = s.templates();
  Emit(std::move(s), node);

  DeclareDocTypeAliases(doc, fqcn, shared_doc, node, locals);
  if (rules.trait_uses) DeclareTraitUses(v.statements, fqcn);

  DeclScope saved = scope_;
  NameSetLease body_templates = TakeNameSet();
  if (rules.templates) {
    TemplateNameSet(saved.template_names, body_templates.get(), templates);
    scope_.template_names = body_templates.get();
  }
  scope_.current_class = fqcn;
  scope_.local_type_names = locals;
  for (const ast::Node* st : v.statements) {
    // An enum case is given its owner here; other statements go to WalkDeclarations, which
    // receives just the node and has to find the class in scope_.
    if (rules.kind == SymbolKind::kEnum && ast::As<ast::StmtEnumCase>(st) != nullptr) {
      DeclareEnumCase(st, fqcn);
    } else {
      WalkDeclarations(st);
    }
  }
  // Runs before scope_ is restored, so that doc members resolve their types with the class as the
  // current scope. They follow the declared members in the emission order.
  DeclareDocProperties(doc, fqcn, shared_doc, node, locals);
  if (rules.doc_methods) DeclareDocMethods(doc, fqcn, shared_doc, node, locals);
  // Must happen before the method returns: the leases then give their sets back to the pool,
  // cleared, and scope_ would keep pointers to them.
  scope_ = saved;
}

void DeclarationCollector::DeclareEnumCase(const ast::Node* node, const std::string& enum_fqcn) {
  const auto* c = ast::Cast<ast::StmtEnumCase>(node);
  std::string_view name = IdentifierView(c->Name);
  if (name.empty()) return;
  std::string_view doc_text = DocCommentText(c->AttributeGroups, {}, c->CaseToken);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  StubAttributes attrs = ReadStubAttributes(c->AttributeGroups);
  Symbol s = NewSymbol(SymbolKind::kEnumCase);
  s.name = std::string(name);
  s.fqcn = MemberKey(enum_fqcn, name);
  s.owner_fqcn = enum_fqcn;
  // The `known` flag of ConstantValue is ignored: a value that cannot be computed is stored as
  // written in the source.
  s.value = ConstantValue(c->Expr).text;
  s.doc = ShareText(doc_text);
  // The attributes still supply since and removed_in here; kDocBlockOnly shuts out just their
  // deprecation.
  ApplyVersionFields(doc, attrs, DeprecationSource::kDocBlockOnly, s);
  Emit(std::move(s), node);
}

void DeclarationCollector::CollectTraitAdaptations(const ast::Node* trait_use, Symbol& symbol) {
  const auto* use = ast::Cast<ast::StmtTraitUse>(trait_use);
  for (const ast::Node* a : use->Adaptations) {
    if (const auto* alias = ast::As<ast::StmtTraitUseAlias>(a)) {
      std::string_view method = IdentifierView(alias->Method);
      std::string_view new_name = IdentifierView(alias->Alias);
      // An adaptation that only changes visibility, such as `foo as protected`, has no new name
      // and leaves no entry. The trait is not required, because PHP allows an alias to leave it
      // out.
      if (method.empty() || new_name.empty()) continue;
      symbol.mutable_trait_aliases().push_back(TraitAlias{
          ResolveNameNode(alias->Trait, scope_), std::string(method), std::string(new_name)});
    } else if (const auto* p = ast::As<ast::StmtTraitUsePrecedence>(a)) {
      std::string trait = ResolveNameNode(p->Trait, scope_);
      std::string_view method = IdentifierView(p->Method);
      if (trait.empty() || method.empty()) continue;
      std::vector<std::string> excluded = ResolvedNames(p->Insteadof, scope_);
      // A rule needs a winner, a method and at least one loser. `A::run insteadof B, C` becomes
      // trait A, method run, excluded B and C, with each class name resolved first.
      if (excluded.empty()) continue;
      symbol.mutable_trait_precedences().push_back(
          TraitPrecedence{std::move(trait), std::string(method), std::move(excluded)});
    }
  }
}

// Emits one kUsedTrait Symbol per resolved trait, so `use A, B;` gives two that share the
// statement's position.
void DeclarationCollector::DeclareTraitUses(const ast::NodeList& statements,
                                            const std::string& owner) {
  for (const ast::Node* st : statements) {
    const auto* use = ast::As<ast::StmtTraitUse>(st);
    if (use == nullptr) continue;
    for (std::string& trait : ResolvedNames(use->Traits, scope_)) {
      Symbol s = NewSymbol(SymbolKind::kUsedTrait);
      // The short name is taken before the next line moves the trait's text away.
      s.name = std::string(AfterLastBackslash(trait));
      s.fqcn = std::move(trait);
      s.owner_fqcn = owner;
      Emit(std::move(s), st);
    }
  }
}

// Declares the aliases defined in the doc block first, then those imported from another class.
// Each Symbol takes its position from the class-like's node, and tags lacking a part they need are
// skipped.
void DeclarationCollector::DeclareDocTypeAliases(const phpdoc::DocBlock& doc,
                                                 const std::string& owner,
                                                 const SharedText& doc_text,
                                                 const ast::Node* owner_node,
                                                 const NameSet* locals) {
  for (const phpdoc::TypeAliasTag& tag : doc.type_aliases) {
    if (tag.name.empty() || !tag.type) continue;
    Symbol s = NewSymbol(SymbolKind::kTypeAlias);
    s.name = tag.name;
    s.fqcn = TypeAliasFqcn(owner, scope_.namespace_name, tag.name);
    s.set_type_alias_scope(owner);
    s.set_type_alias_definition(ResolvedTypeString(tag.type, &scope_, locals));
    s.doc = doc_text;
    s.is_docblock = true;
    Emit(std::move(s), owner_node);
  }
  for (const phpdoc::ImportTypeTag& tag : doc.imported_types) {
    if (tag.local_name.empty() || tag.from_class.empty() || tag.imported_name.empty()) continue;
    std::string source;
    if (tag.from_class.starts_with('\\')) {
      source = tag.from_class.substr(1);
    } else {
      // Tries the name as a doc type first and falls back to ResolveClassName only when that gives
      // nothing.
      source = ResolveDocTypeName(tag.from_class, &scope_);
      if (source.empty()) source = ResolveClassName(tag.from_class, scope_);
    }
    Symbol s = NewSymbol(SymbolKind::kTypeAlias);
    s.name = tag.local_name;
    s.fqcn = TypeAliasFqcn(owner, scope_.namespace_name, tag.local_name);
    s.set_type_alias_scope(owner);
    // An import stores where to look instead of a definition: Foo imported from Other as Bar has
    // the name Bar, the source Other and the imported name Foo.
    s.set_imported_type_alias_source(std::move(source));
    s.set_imported_type_alias_name(tag.imported_name);
    s.doc = doc_text;
    s.is_docblock = true;
    Emit(std::move(s), owner_node);
  }
}

void DeclarationCollector::DeclareDocProperties(const phpdoc::DocBlock& doc,
                                                const std::string& owner,
                                                const SharedText& doc_text,
                                                const ast::Node* owner_node,
                                                const NameSet* locals) {
  if (owner.empty()) return;
  for (const phpdoc::PropertyTag& tag : doc.properties) {
    if (tag.name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kProperty);
    // The name carries the dollar sign while PropertyKey takes the bare name: a tag named "id"
    // gives "$id" here.
    s.name = "$" + tag.name;
    s.fqcn = PropertyKey(owner, tag.name);
    s.owner_fqcn = owner;
    s.doc = doc_text;
    s.return_type = ResolvedTypeString(tag.type, &scope_, locals);
    s.is_readonly = tag.read_only;
    s.is_write_only = tag.write_only;
    s.is_docblock = true;
    Emit(std::move(s), owner_node);
  }
}

void DeclarationCollector::DeclareDocMethods(const phpdoc::DocBlock& doc, const std::string& owner,
                                             const SharedText& doc_text,
                                             const ast::Node* owner_node, const NameSet* locals) {
  if (owner.empty()) return;
  for (const phpdoc::MethodTag& tag : doc.methods) {
    if (tag.name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kMethod);
    s.name = tag.name;
    s.fqcn = MemberKey(owner, tag.name);
    s.owner_fqcn = owner;
    s.doc = doc_text;
    s.return_type = ResolvedTypeString(tag.return_type, &scope_, locals);
    for (const phpdoc::ParamTag& p : tag.params) {
      // Only name and type come from the tag; the other ParamInfo fields keep their defaults, and
      // the docblock flag stays false when the type resolves to nothing.
      ParamInfo info;
      info.name = p.name;
      info.type = ResolvedTypeString(p.type, &scope_, locals);
      info.type_from_docblock = !info.type.empty();
      s.params.push_back(std::move(info));
    }
    s.is_static = tag.is_static;
    s.is_docblock = true;
    Emit(std::move(s), owner_node);
  }
}

}  // namespace phpq::symbols::internal
