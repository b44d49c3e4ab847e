// Class names in doc comments: the imports they use, and unknown classes
// of @var. Template names and type aliases in scope are no classes.

#include <string>
#include <unordered_map>

#include "ast/child_slots.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "lexer/token.h"
#include "phpdoc/class_names.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/names.h"
#include "types/type_text.h"

namespace phpq::inspect {
namespace {

constexpr std::string_view kVarTag = "@var";

bool IsTemplateOwnerKind(symbols::SymbolKind k) {
  return IsClassLikeKind(k) || k == symbols::SymbolKind::kFunction ||
         k == symbols::SymbolKind::kMethod;
}

// What the checks need of one doc comment, read once per text.
struct DocNames {
  std::vector<std::string> own_scope;     // its templates and type aliases
  std::vector<std::string> marked;        // class names of every type it holds
  std::vector<std::string> marked_plain;  // names taken as written (imports, generics)
  std::vector<std::string> var_names;     // class names of its @var type
};

void CollectNames(const types::Type& type, std::vector<std::string>* out) {
  if (!type.IsAbsent()) phpdoc::CollectClassNames(*out, type);
}

DocNames ReadDocNames(std::string_view text) {
  const phpdoc::DocBlock doc = phpdoc::ParseDocComment(text);
  DocNames d;
  for (const types::TemplateParam& p : doc.templates) {
    d.own_scope.emplace_back(util::TrimBlanks(p.name));
  }
  for (const phpdoc::TypeAliasTag& a : doc.type_aliases) {
    d.own_scope.emplace_back(util::TrimBlanks(a.name));
  }
  for (const phpdoc::ImportTypeTag& a : doc.imported_types) {
    d.own_scope.emplace_back(util::TrimBlanks(a.local_name));
  }
  for (const phpdoc::ParamTag& p : doc.params) CollectNames(p.type, &d.marked);
  CollectNames(doc.return_type, &d.marked);
  CollectNames(doc.var_type, &d.marked);
  for (const phpdoc::PropertyTag& p : doc.properties) CollectNames(p.type, &d.marked);
  for (const phpdoc::MethodTag& m : doc.methods) {
    CollectNames(m.return_type, &d.marked);
    for (const phpdoc::ParamTag& p : m.params) CollectNames(p.type, &d.marked);
  }
  for (const types::TemplateParam& p : doc.templates) CollectNames(p.bound, &d.marked);
  for (const phpdoc::TypeAliasTag& a : doc.type_aliases) CollectNames(a.type, &d.marked);
  for (const phpdoc::GlobalTag& g : doc.globals) CollectNames(g.type, &d.marked);
  for (const auto& [_, t] : doc.closure_this) CollectNames(types::ParseTypeText(t), &d.marked);
  for (const auto& [_, t] : doc.param_out) CollectNames(types::ParseTypeText(t), &d.marked);
  for (const phpdoc::ImportTypeTag& a : doc.imported_types) d.marked_plain.push_back(a.from_class);
  for (const auto* refs : {&doc.extends, &doc.implements, &doc.uses}) {
    for (const types::GenericRef& r : *refs) {
      d.marked_plain.push_back(r.fqcn);
      for (const types::Type& t : r.args) CollectNames(t, &d.marked);
    }
  }
  for (const std::string& m : doc.mixins) d.marked_plain.push_back(m);
  // An exception class named by @throws needs its import as much.
  for (const std::string& t : doc.throws) {
    CollectNames(types::ParseTypeText(t), &d.marked);
  }
  CollectNames(doc.var_type, &d.var_names);
  return d;
}

// The doc comments of this thread, by text: a file inspected again (each
// edit) parses none of its comments anew. Bounded by count, and a huge
// comment is read without being kept.
const DocNames& CachedDocNames(std::string_view text) {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  constexpr size_t kMaxKept = 2048;
  constexpr size_t kMaxKeptText = 1 << 16;
  if (text.size() > kMaxKeptText) {
    thread_local DocNames uncached;
    uncached = ReadDocNames(text);
    return uncached;
  }
  thread_local std::unordered_map<std::string, DocNames, Hash, std::equal_to<>> cache;
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  if (cache.size() >= kMaxKept) cache.clear();
  return cache.emplace(std::string(text), ReadDocNames(text)).first->second;
}

}  // namespace

bool IsBuiltinTypeWord(std::string_view name) {
  return util::IsOneOfFold(name, texts::kDocBuiltinTypeWords);
}

void InspectionWalker::ScanNodeDocComments(const ast::Node* node) {
  // Both uses of doc comments report only at the level "max".
  if (settings != nullptr && settings->Level != kLevelMax) return;
  // Nothing to mark and no @var to check: no comment needs reading.
  if (!textMayHoldVarTags && (!checkUnusedImports || classImports->Len() == 0)) return;
  const ast::FieldLayout& layout = ast::ChildFieldLayout(node->node_type);
  for (uint32_t offset : layout.TokenOffsets) CheckDocComments(ast::TokenAt(node, offset));
  for (uint32_t offset : layout.TokenListOffsets) {
    for (const lexer::Token* t : ast::TokenListAt(node, offset)) CheckDocComments(t);
  }
}

void InspectionWalker::CheckDocComments(const lexer::Token* owner) {
  if (owner == nullptr || owner->FreeFloating.empty()) return;
  for (const lexer::Token* t : owner->FreeFloating) {
    if (t == nullptr) continue;
    if (t->ID != lexer::T_DOC_COMMENT &&
        (t->ID != lexer::T_COMMENT || t->Value.find('@') == std::string_view::npos)) {
      continue;
    }
    if (!seenDocComments->Set(t, {}, false)) continue;
    const bool has_var = t->Value.find(kVarTag) != std::string_view::npos;
    // Without imports there is nothing to mark; without @var nothing to
    // check.
    const bool mark = checkUnusedImports && classImports->Len() > 0;
    if (!mark && !has_var) continue;
    const DocNames& doc = CachedDocNames(t->Value);
    const bool check_var = workspace != nullptr && has_var && !doc.var_names.empty();
    if (!mark && !check_var) continue;
    if (doc.marked.empty() && doc.marked_plain.empty() && !check_var) continue;

    // The names in scope (templates, type aliases) are read only when a
    // name could mark an import or be reported: most comments need none.
    Lease<NameSet> in_scope;
    const auto ensure_scope = [&] {
      if (in_scope) return;
      in_scope = TakeNameSet();
      for (const std::string& n : doc.own_scope) in_scope->Set(n, {}, true);
      const auto add_declared = [&](std::string_view owner_name) {
        symbols::SymbolPtr declarer;
        {
          thread_local SymbolList candidates;
          LookupCandidates(workspace, owner_name, &candidates);
          for (const symbols::SymbolPtr& s : candidates) {
            if (s != nullptr && IsTemplateOwnerKind(s->kind)) {
              declarer = s;
              break;
            }
          }
          candidates.clear();
        }
        if (declarer == nullptr) return;
        for (const types::TemplateParam& p : declarer->templates()) {
          in_scope->Set(p.name, {}, true);
        }
        // Type aliases are declared by class-likes alone.
        if (!IsClassLikeKind(declarer->kind)) return;
        for (const symbols::SymbolPtr& s : workspace->SymbolsForFile(declarer->file)) {
          if (s != nullptr && s->kind == symbols::SymbolKind::kTypeAlias &&
              util::EqualsFold(s->type_alias_scope(), owner_name)) {
            in_scope->Set(s->name, {}, true);
          }
        }
      };
      if (!className.empty()) {
        if (!methodName.empty()) {
          add_declared(names->Join({className, symbols::kMemberSeparator, methodName}));
        }
        add_declared(className);
      }
      if (!functionName.empty()) add_declared(functionName);
    };
    const auto in_scope_name = [&](std::string_view n) {
      ensure_scope();
      return in_scope->Contains(n);
    };
    // Whether marking the name would mark an import.
    const auto names_import = [&](std::string_view n) {
      if (classImports->Contains(n)) return true;
      const size_t slash = n.find('\\');
      return slash != std::string_view::npos && classImports->Contains(n.substr(0, slash));
    };

    if (mark) {
      for (const std::string& n : doc.marked) {
        if (names_import(n) && !in_scope_name(n)) MarkImportUsed(n);
      }
      for (const std::string& n : doc.marked_plain) {
        if (names_import(n) && phpdoc::IsClassLikeName(n, phpdoc::SkipNames(in_scope_name))) {
          MarkImportUsed(n);
        }
      }
    }

    if (check_var) {
      for (const std::string& written : doc.var_names) {
        if (written.empty()) continue;
        // Resolution marks the import it uses: a name in scope must not.
        if (names_import(written) && in_scope_name(written)) continue;
        const std::string_view name = written.starts_with('\\')
                                          ? std::string_view(written).substr(1)
                                          : ResolveClassName(written);
        if (name.empty() || IsBuiltinTypeWord(name)) continue;
        const bool known = HasClassLikeCandidate(workspace, name, false) ||
                           (name.find('\\') == std::string_view::npos &&
                            HasClassLikeCandidate(workspace, name, true));
        if (known || guardedClassNames->Contains(util::ShortName(name))) continue;
        if (in_scope_name(written)) continue;
        Report(t->GetPosition(), 2, FormatMessage(texts::kDocUndefinedClassMessage, {name}),
               texts::kUndefinedClass, 10);
      }
    }
  }
}

}  // namespace phpq::inspect
