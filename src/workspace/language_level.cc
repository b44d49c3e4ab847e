#include "workspace/language_level.h"

#include <cstdint>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::workspace {

const std::array<LanguageFeature, 44> kFeatureTable = {{
    {"variadic_functions", "Variadic functions (...$args)", 56},
    {"scalar_type_hints", "Scalar type hints (int, float, string, bool)", 70},
    {"return_types", "Return type declarations", 70},
    {"null_coalescing", "Null coalescing operator (??)", 70},
    {"spaceship", "Spaceship operator (<=>)", 70},
    {"anonymous_classes", "Anonymous classes (new class {})", 70},
    {"nullable_types", "Nullable types (?T)", 71},
    {"void_return", "void return type", 71},
    {"iterable_type", "iterable type", 71},
    {"class_const_visibility", "Class constant visibility modifiers", 71},
    {"object_type_hint", "object type hint", 72},
    {"typed_properties", "Typed properties", 74},
    {"arrow_functions", "Arrow functions (fn)", 74},
    {"spread_in_arrays", "Spread operator in array literals ([...$arr])", 74},
    {"null_coalescing_assign", "Null coalescing assignment (??=)", 74},
    {"union_types", "Union types (A|B)", 80},
    {"named_arguments", "Named arguments", 80},
    {"match_expression", "match expression", 80},
    {"nullsafe_operator", "Nullsafe operator (?->)", 80},
    {"constructor_promotion", "Constructor property promotion", 80},
    {"attributes", "Attributes (#[...])", 80},
    {"mixed_type", "mixed type", 80},
    {"enums", "Enumerations (enum)", 81},
    {"readonly_properties", "Readonly properties", 81},
    {"never_type", "never return type", 81},
    {"intersection_types", "Intersection types (A&B)", 81},
    {"octal_literal_0o", "Modern octal literals (0o...)", 81},
    {"first_class_callables", "First-class callable syntax (foo(...))", 81},
    {"final_class_constants", "Final class constants", 81},
    {"new_in_initializers",
     "new in initializers (parameter default, static variable, attribute argument)", 81},
    {"array_unpacking_string_keys", "Array unpacking with string keys", 81},
    {"readonly_classes", "Readonly classes", 82},
    {"dnf_types", "Disjunctive normal form types ((A&B)|C)", 82},
    {"standalone_literal_types", "Standalone literal type hints (true, false, null)", 82},
    {"enum_properties_in_const_expr",
     "Enum properties in constant expressions (self::CASE->name/value)", 82},
    {"constants_in_traits", "Constants in traits", 82},
    {"sensitive_parameter", "SensitiveParameter attribute", 82},
    {"typed_class_constants", "Typed class constants", 83},
    {"final_properties", "Final properties", 84},
    {"property_hooks", "Property hooks (get/set on property declarations)", 84},
    {"asymmetric_visibility", "Asymmetric property visibility (e.g. public protected(set))", 84},
    {"deprecated_attribute", "Deprecated attribute (#[Deprecated(...)])", 84},
    {"lazy_objects", "Lazy objects (ReflectionClass::newLazyGhost/createLazyProxy)", 84},
    {"pipe_operator", "Pipe operator (|>)", 85},
}};

const LanguageFeature* FindFeature(std::string_view key) {
  for (const auto& feature : kFeatureTable) {
    if (feature.FeatureKey == key) return &feature;
  }
  return nullptr;
}

namespace {

using namespace ast;

// Types are shallow in valid PHP; the cap only guards against broken trees.
constexpr int kMaxTypeDepth = 64;

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool IsVisibility(std::string_view word) {
  return EqualsFold(word, "public") || EqualsFold(word, "protected") || EqualsFold(word, "private");
}

std::string_view ModifierText(const Node* n) {
  if (const auto* id = As<Identifier>(n)) return id->Value;
  return {};
}

bool HasModifier(const NodeList& modifiers, std::string_view word) {
  for (const Node* m : modifiers) {
    if (EqualsFold(ModifierText(m), word)) return true;
  }
  return false;
}

bool HasVisibilityModifier(const NodeList& modifiers) {
  for (const Node* m : modifiers) {
    if (IsVisibility(ModifierText(m))) return true;
  }
  return false;
}

// An Identifier's text, or that of a Name with exactly one part.
std::string_view SimpleNameText(const Node* n) {
  if (const auto* id = As<Identifier>(n)) return id->Value;
  if (const auto* name = As<NameName>(n)) {
    if (name->Parts.size() == 1) {
      if (const auto* part = As<NameNamePart>(name->Parts[0])) return part->Value;
    }
  }
  return {};
}

// What the walk does next: visit a node, or undo a change of the scan state
// made for the subtree visited just before.
enum class Step : uint8_t { kVisit, kDepthUp, kDepthDown, kEnterTrait, kRestoreTrait };

struct Action {
  Step step;
  const Node* node = nullptr;
  bool saved_trait = false;
};

class Scan {
 public:
  explicit Scan(int level) : level_(level) {}

  std::vector<VersionReport> Run(const Node* root) {
    if (root != nullptr) stack_.push_back({Step::kVisit, root});
    while (!stack_.empty()) {
      Action a = stack_.back();
      stack_.pop_back();
      switch (a.step) {
        case Step::kVisit:
          Visit(a.node);
          break;
        case Step::kDepthUp:
          ++const_depth_;
          break;
        case Step::kDepthDown:
          --const_depth_;
          break;
        case Step::kEnterTrait:
          inside_trait_ = true;
          break;
        case Step::kRestoreTrait:
          inside_trait_ = a.saved_trait;
          break;
      }
    }
    return std::move(reports_);
  }

 private:
  void Report(const Node* at, std::string_view key) {
    Report(at ? at->GetPosition() : nullptr, key);
  }
  void ReportToken(const lexer::Token* t, std::string_view key) {
    const lexer::Position* p = t != nullptr ? &t->Pos : nullptr;
    if (p != nullptr && p->StartLine == 0 && p->EndLine == 0 && p->StartPos == 0 &&
        p->EndPos == 0) {
      p = nullptr;
    }
    Report(p, key);
  }
  void Report(const lexer::Position* pos, std::string_view key) {
    const LanguageFeature* feature = FindFeature(key);
    if (feature == nullptr || feature->MinVersion == 0 || level_ >= feature->MinVersion) return;
    VersionReport r;
    if (pos != nullptr) r.Pos = *pos;
    r.Message = std::string(feature->Title) + " requires PHP " +
                std::to_string(feature->MinVersion / 10) + "." +
                std::to_string(feature->MinVersion % 10) + " or later";
    r.Feature = feature->FeatureKey;
    reports_.push_back(std::move(r));
  }

  void CheckType(const Node* type, bool inside_union, int depth = 0) {
    if (type == nullptr || depth > kMaxTypeDepth) return;
    if (const auto* nullable = As<Nullable>(type)) {
      Report(type, "nullable_types");
      CheckType(nullable->Expr, false, depth + 1);
      return;
    }
    if (const auto* u = As<UnionType>(type)) {
      Report(type, "union_types");
      for (const Node* member : u->Types) CheckType(member, true, depth + 1);
      return;
    }
    if (const auto* i = As<IntersectionType>(type)) {
      Report(type, "intersection_types");
      if (inside_union) Report(type, "dnf_types");
      for (const Node* member : i->Types) CheckType(member, false, depth + 1);
      return;
    }
    std::string_view text = SimpleNameText(type);
    if (text.empty()) return;
    if (EqualsFold(text, "int") || EqualsFold(text, "bool") || EqualsFold(text, "float") ||
        EqualsFold(text, "string")) {
      Report(type, "scalar_type_hints");
    } else if (EqualsFold(text, "void")) {
      Report(type, "void_return");
    } else if (EqualsFold(text, "true")) {
      Report(type, "standalone_literal_types");
    } else if (EqualsFold(text, "null") || EqualsFold(text, "false")) {
      if (!inside_union) Report(type, "standalone_literal_types");
    } else if (EqualsFold(text, "mixed")) {
      Report(type, "mixed_type");
    } else if (EqualsFold(text, "never")) {
      Report(type, "never_type");
    } else if (EqualsFold(text, "object")) {
      Report(type, "object_type_hint");
    } else if (EqualsFold(text, "iterable")) {
      Report(type, "iterable_type");
    }
  }

  // `self::CASE->name` / `->value`.
  static bool IsEnumPropertyFetch(const ExprPropertyFetch* fetch) {
    const auto* cc = As<ExprClassConstFetch>(fetch->Var);
    if (cc == nullptr || cc->Const == nullptr || SimpleNameText(cc->Class).empty()) return false;
    std::string_view property = SimpleNameText(fetch->Property);
    return property == "name" || property == "value";
  }

  static bool HasStringKeyedItem(const Node* n) {
    const auto* array = As<ExprArray>(n);
    if (array == nullptr) return false;
    for (const Node* item : array->Items) {
      const auto* it = As<ExprArrayItem>(item);
      if (it != nullptr && it->SpreadToken == nullptr && As<ScalarString>(it->Key) != nullptr) {
        return true;
      }
    }
    return false;
  }

  // Rules of the node's own kind; returns the one child (a declared type)
  // the generic walk must skip, and sets `const_children` to the children
  // whose subtrees count as constant expressions.
  const Node* Rules(const Node* n, std::vector<const Node*>* const_children) {
    switch (n->node_type) {
      case NodeType::StmtClassConstList: {
        const auto* c = Cast<StmtClassConstList>(n);
        if (inside_trait_) Report(n, "constants_in_traits");
        if (HasVisibilityModifier(c->Modifiers)) Report(n, "class_const_visibility");
        if (HasModifier(c->Modifiers, "final")) Report(n, "final_class_constants");
        for (const Node* item : c->Consts) {
          if (const auto* constant = As<StmtConstant>(item); constant && constant->Type) {
            Report(constant->Type, "typed_class_constants");
          }
        }
        return nullptr;
      }
      case NodeType::StmtConstant:
        if (const auto* c = Cast<StmtConstant>(n); c->Expr) const_children->push_back(c->Expr);
        return nullptr;
      case NodeType::StmtClass: {
        const auto* c = Cast<StmtClass>(n);
        if (c->Name == nullptr) Report(n, "anonymous_classes");
        if (HasModifier(c->Modifiers, "readonly")) Report(n, "readonly_classes");
        return nullptr;
      }
      case NodeType::StmtEnum:
        Report(n, "enums");
        return nullptr;
      case NodeType::StmtPropertyList: {
        const auto* p = Cast<StmtPropertyList>(n);
        if (p->Type != nullptr) {
          Report(n, "typed_properties");
          CheckType(p->Type, false);
        }
        if (HasModifier(p->Modifiers, "readonly")) Report(n, "readonly_properties");
        if (HasModifier(p->Modifiers, "final")) Report(n, "final_properties");
        return p->Type;
      }
      case NodeType::StmtProperty: {
        const auto* p = Cast<StmtProperty>(n);
        if (!p->Hooks.empty()) Report(n, "property_hooks");
        if (p->SetVisibilityToken != nullptr)
          ReportToken(p->SetVisibilityToken, "asymmetric_visibility");
        if (p->Expr != nullptr) const_children->push_back(p->Expr);
        return nullptr;
      }
      case NodeType::StmtPropertyHook:
        if (HasVisibilityModifier(Cast<StmtPropertyHook>(n)->Modifiers)) {
          Report(n, "asymmetric_visibility");
        }
        return nullptr;
      case NodeType::Parameter: {
        const auto* p = Cast<Parameter>(n);
        if (p->VisibilityToken != nullptr) Report(n, "constructor_promotion");
        if (p->SetVisibilityToken != nullptr)
          ReportToken(p->SetVisibilityToken, "asymmetric_visibility");
        if (p->ReadonlyToken != nullptr) Report(n, "readonly_properties");
        if (p->EllipsisToken != nullptr) Report(n, "variadic_functions");
        if (As<ExprNew>(p->DefaultValue) != nullptr) Report(p->DefaultValue, "new_in_initializers");
        if (p->DefaultValue != nullptr) const_children->push_back(p->DefaultValue);
        CheckType(p->Type, false);
        return p->Type;
      }
      case NodeType::StmtStaticVar: {
        const auto* s = Cast<StmtStaticVar>(n);
        if (As<ExprNew>(s->Expr) != nullptr) Report(s->Expr, "new_in_initializers");
        if (s->Expr != nullptr) const_children->push_back(s->Expr);
        return nullptr;
      }
      case NodeType::Attribute:
        for (const Node* arg : Cast<Attribute>(n)->Arguments) {
          const auto* a = As<Argument>(arg);
          if (a == nullptr) continue;
          if (As<ExprNew>(a->Expr) != nullptr) Report(a->Expr, "new_in_initializers");
          const_children->push_back(arg);
        }
        return nullptr;
      case NodeType::AttributeGroup:
        Report(n, "attributes");
        return nullptr;
      case NodeType::ExprArrowFunction: {
        const auto* f = Cast<ExprArrowFunction>(n);
        Report(n, "arrow_functions");
        CheckType(f->ReturnType, false);
        return f->ReturnType;
      }
      case NodeType::StmtClassMethod: {
        const auto* f = Cast<StmtClassMethod>(n);
        CheckType(f->ReturnType, false);
        return f->ReturnType;
      }
      case NodeType::StmtFunction: {
        const auto* f = Cast<StmtFunction>(n);
        CheckType(f->ReturnType, false);
        return f->ReturnType;
      }
      case NodeType::ExprClosure: {
        const auto* f = Cast<ExprClosure>(n);
        CheckType(f->ReturnType, false);
        return f->ReturnType;
      }
      case NodeType::ExprArray:
        for (const Node* item : Cast<ExprArray>(n)->Items) {
          const auto* it = As<ExprArrayItem>(item);
          if (it == nullptr || it->SpreadToken == nullptr) continue;
          Report(item, "spread_in_arrays");
          // Unpacking an array literal that has string keys; a string key
          // beside a spread of a variable is valid since PHP 7.4.
          if (HasStringKeyedItem(it->Val)) Report(item, "array_unpacking_string_keys");
        }
        return nullptr;
      case NodeType::Argument: {
        const auto* a = Cast<Argument>(n);
        if (a->ParameterNameToken != nullptr) Report(n, "named_arguments");
        if (a->EllipsisToken != nullptr && a->Expr == nullptr) Report(n, "first_class_callables");
        return nullptr;
      }
      case NodeType::ExprMethodCall: {
        const auto* m = Cast<ExprMethodCall>(n);
        if (m->ObjectOperatorToken != nullptr && m->ObjectOperatorToken->Value == "?->") {
          Report(n, "nullsafe_operator");
        }
        return nullptr;
      }
      case NodeType::ExprPropertyFetch: {
        const auto* f = Cast<ExprPropertyFetch>(n);
        if (f->ObjectOperatorToken != nullptr && f->ObjectOperatorToken->Value == "?->") {
          Report(n, "nullsafe_operator");
        }
        if (const_depth_ > 0 && IsEnumPropertyFetch(f)) Report(n, "enum_properties_in_const_expr");
        return nullptr;
      }
      case NodeType::ScalarLnumber: {
        std::string_view v = Cast<ScalarLnumber>(n)->Value;
        if (v.size() >= 2 && v[0] == '0' && (v[1] == 'o' || v[1] == 'O')) {
          Report(n, "octal_literal_0o");
        }
        return nullptr;
      }
      case NodeType::ExprBinaryCoalesce:
        Report(n, "null_coalescing");
        return nullptr;
      case NodeType::ExprAssignCoalesce:
        Report(n, "null_coalescing_assign");
        return nullptr;
      case NodeType::ExprBinarySpaceship:
        Report(n, "spaceship");
        return nullptr;
      case NodeType::ExprMatch:
        Report(n, "match_expression");
        return nullptr;
      case NodeType::ExprBinaryPipe:
        Report(n, "pipe_operator");
        return nullptr;
      case NodeType::ExprLazyGhost:
      case NodeType::ExprLazyProxy:
        Report(n, "lazy_objects");
        return nullptr;
      default:
        return nullptr;
    }
  }

  void Visit(const Node* n) {
    const_children_.clear();
    const Node* skip = Rules(n, &const_children_);
    const bool trait = n->node_type == NodeType::StmtTrait;
    if (trait) stack_.push_back({Step::kRestoreTrait, nullptr, inside_trait_});
    // Children go on the stack last first, so they are visited in field order.
    children_.clear();
    ForEachChild(n, [&](Node* child) {
      if (child != skip) children_.push_back(child);
    });
    for (size_t i = children_.size(); i-- > 0;) {
      const Node* child = children_[i];
      bool constant = false;
      for (const Node* c : const_children_) constant = constant || c == child;
      if (constant) stack_.push_back({Step::kDepthDown});
      stack_.push_back({Step::kVisit, child});
      if (constant) stack_.push_back({Step::kDepthUp});
    }
    if (trait) stack_.push_back({Step::kEnterTrait});
  }

  const int level_;
  bool inside_trait_ = false;
  int const_depth_ = 0;
  std::vector<Action> stack_;
  std::vector<const Node*> children_;
  std::vector<const Node*> const_children_;
  std::vector<VersionReport> reports_;
};

}  // namespace

std::vector<VersionReport> ScanLanguageLevel(int level, const ast::Node* root) {
  return Scan(level).Run(root);
}

}  // namespace phpq::workspace
