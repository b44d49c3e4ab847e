/*
 * Walks a PHP syntax tree and reports each construct its rules recognise that needs a newer PHP
 * than the configured level. kFeatureTable gives every feature its key, title and lowest version,
 * and the rules name its rows by keys resolved at compile time. ScanLanguageLevel runs a one-shot
 * Scan, whose explicit stack holds nodes still to visit and marks that change the scan state
 * around a subtree. For each node Visit first applies Rules, then pushes the children listed in
 * the shared ChildFields table; declared types that a rule hands back are left to CheckType
 * instead.
 */
#include "workspace/language_level.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::workspace {

// A version is major times ten plus minor, so 74 is PHP 7.4 and compares directly with the
// configured level. Messages() is sized and indexed like this table, so adding a row means
// changing both sizes. The `?\?` spelling keeps two sequences out of the literals that are
// trigraphs, for `]` and `#`.
constexpr std::array<LanguageFeature, 44> kFeatureTable = {{
    {"variadic_functions", "Variadic functions (...$args)", 56},
    {"scalar_type_hints", "Scalar type hints (int, float, string, bool)", 70},
    {"return_types", "Return type declarations", 70},
    {"null_coalescing", "Null coalescing operator (?\?)", 70},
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
    {"null_coalescing_assign", "Null coalescing assignment (?\?=)", 74},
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

// The match is exact and case-sensitive, and an unknown key gives null. The pointer leads into the
// constant table, so it stays valid for the whole run and is not the caller's to free.
const LanguageFeature* FindFeature(std::string_view key) {
  for (const auto& feature : kFeatureTable) {
    if (feature.FeatureKey == key) return &feature;
  }
  return nullptr;
}

namespace {

using namespace ast;

// The row of a key known at compile time; an unknown key does not compile.
consteval uint8_t FeatureIndex(std::string_view key) {
  for (size_t i = 0; i < kFeatureTable.size(); ++i) {
    // The row number is narrowed to one byte, which holds as long as the table has at most 256
    // rows.
    if (kFeatureTable[i].FeatureKey == key) return static_cast<uint8_t>(i);
  }
  throw "unknown language feature";
}

// The report text of each row, built once.
const std::array<std::string, 44>& Messages() {
  // A function-local static is initialised once even when several threads arrive together, and it
  // is const afterwards, so concurrent scans can share it. Row 0 ends in "requires PHP 5.6 or
  // later": 56 / 10 is 5 and 56 % 10 is 6.
  static const std::array<std::string, 44> messages = [] {
    std::array<std::string, 44> out;
    for (size_t i = 0; i < kFeatureTable.size(); ++i) {
      const LanguageFeature& f = kFeatureTable[i];
      out[i] = std::string(f.Title) + " requires PHP " + std::to_string(f.MinVersion / 10) + "." +
               std::to_string(f.MinVersion % 10) + " or later";
    }
    return out;
  }();
  return messages;
}

// The node and node-list fields of every node type in declaration order,
// tokens left out, built once from the generated layouts.
struct ChildFieldTable {
  std::vector<FieldRef> fields;
  std::array<std::pair<uint32_t, uint32_t>, kAllTypeCount> range{};  // [first, last)
  // Kinds without children and without a rule of their own: the walk need
  // not visit them (most nodes are such leaves).
  std::array<bool, kAllTypeCount> inert{};

  // Kinds are taken in numeric order, so each slice starts where the last one ended. A kind with
  // two child fields, met when fields holds 10 entries, gets {10, 12}; a childless kind after it
  // gets {12, 12}, and that equality is what marks it inert.
  ChildFieldTable() {
    for (int t = 0; t < kAllTypeCount; ++t) {
      range[t].first = static_cast<uint32_t>(fields.size());
      for (const FieldRef& f : ChildFieldLayout(static_cast<NodeType>(t)).Fields) {
        if (f.Kind == ChildKind::NodeField || f.Kind == ChildKind::NodeListField) {
          fields.push_back(f);
        }
      }
      range[t].second = static_cast<uint32_t>(fields.size());
      // The one childless kind with a rule; a rule for another leaf kind
      // must be named here too.
      inert[t] =
          range[t].first == range[t].second && static_cast<NodeType>(t) != NodeType::ScalarLnumber;
    }
  }
};

const ChildFieldTable& ChildFields() {
  static const ChildFieldTable table;
  return table;
}

// Types are shallow in valid PHP; the cap only guards against broken trees.
constexpr int kMaxTypeDepth = 64;

// Only the first argument is folded, and only in its ASCII letters, so the second must already be
// lower case: ("Public", "public") matches, while ("public", "Public") does not.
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

// Any node that is not an Identifier yields an empty text, which matches no modifier word because
// the lengths differ.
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
  // A qualified name such as Foo\int has two parts and gives an empty text, so CheckType does not
  // take it for the built-in type int.
  if (const auto* id = As<Identifier>(n)) return id->Value;
  if (const auto* name = As<NameName>(n)) {
    if (name->Parts.size() == 1) {
      if (const auto* part = As<NameNamePart>(name->Parts[0])) return part->Value;
    }
  }
  return {};
}

// Marks the walk's stack holds between nodes: each undoes, after the
// subtree pushed above it, a change of the scan state made for that subtree.
enum Mark : uint8_t {
  kDepthUp,
  kDepthDown,
  kEnterTrait,
  kRestoreTraitOff,
  kRestoreTraitOn,
  kMarks
};
// Only the addresses of these bytes matter; their contents are never read. No tree node can share
// an address with them, so a stack entry is either a mark or a node without needing a tag.
const char kMarkSlots[kMarks] = {};

// The result must never be dereferenced: it is a disguised slot address, and Run has to recognise
// it before anything reads node_type through it.
const Node* MarkNode(Mark m) { return reinterpret_cast<const Node*>(&kMarkSlots[m]); }

// The children of one node whose subtrees are constant expressions.
struct ConstChildren {
  const Node* child = nullptr;  // the one such child, or null
  bool attribute_args = false;  // every Argument child of an Attribute
};

// Good for one Run, which moves the reports out at the end. Tree nesting grows stack_ rather than
// the call stack, so deeply nested code cannot exhaust the latter; only CheckType recurses, and it
// is capped.
class Scan {
 public:
  explicit Scan(int level) : level_(level), fields_(ChildFields()) {}

  std::vector<VersionReport> Run(const Node* root) {
    if (root != nullptr) stack_.push_back(root);
    const auto marks = reinterpret_cast<uintptr_t>(kMarkSlots);
    while (!stack_.empty()) {
      const Node* n = stack_.back();
      stack_.pop_back();
      // One unsigned comparison covers both sides of the array: slot 2 gives 2, an address above
      // the slots gives at least kMarks, and an address below them wraps round to a huge value.
      uintptr_t mark = reinterpret_cast<uintptr_t>(n) - marks;
      if (mark >= kMarks) {
        Visit(n);
        continue;
      }
      switch (static_cast<Mark>(mark)) {
        // A counter rather than a flag, because constant expressions nest. In `static $f = fn($x =
        // 1) => $x;` the depth is 1 in the initialiser, 2 in the parameter's default, and must
        // fall back to 1 after it.
        case kDepthUp:
          ++const_depth_;
          break;
        case kDepthDown:
          --const_depth_;
          break;
        case kEnterTrait:
          inside_trait_ = true;
          break;
        // A mark carries nothing but its address, so the value to put back is encoded by having
        // two restore marks, chosen by Visit when it meets the trait.
        case kRestoreTraitOff:
          inside_trait_ = false;
          break;
        case kRestoreTraitOn:
          inside_trait_ = true;
          break;
        case kMarks:
          break;
      }
    }
    // reports_ is a member, so a plain return would copy the whole vector.
    return std::move(reports_);
  }

 private:
  void Report(const Node* at, uint8_t feature) {
    if (Known(feature)) return;
    Add(at ? at->GetPosition() : nullptr, feature);
  }
  void ReportToken(const lexer::Token* t, uint8_t feature) {
    if (Known(feature)) return;
    const lexer::Position* p = t != nullptr ? &t->Pos : nullptr;
    // A token whose position is entirely zero counts as having none, so the report keeps the
    // default Pos, just as it does for a null token.
    if (p != nullptr && p->StartLine == 0 && p->EndLine == 0 && p->StartPos == 0 &&
        p->EndPos == 0) {
      p = nullptr;
    }
    Add(p, feature);
  }
  // Whether the configured level has the feature (a row of version 0 is
  // never reported).
  bool Known(uint8_t feature) const {
    // With level 74, a feature of version 74 is known and stays silent, while one of version 80 is
    // reported.
    int min = kFeatureTable[feature].MinVersion;
    return min == 0 || level_ >= min;
  }
  void Add(const lexer::Position* pos, uint8_t feature) {
    VersionReport r;
    if (pos != nullptr) r.Pos = *pos;
    r.Message = Messages()[feature];
    r.Feature = kFeatureTable[feature].FeatureKey;
    reports_.push_back(std::move(r));
  }

  // The type kinds have no case in Rules, so the walk alone would find nothing in a declared type:
  // a rule for a node that declares one has to call this itself. For `?int` at level 56 it reports
  // nullable_types and then scalar_type_hints; at level 70 only the former remains.
  void CheckType(const Node* type, bool inside_union, int depth = 0) {
    if (type == nullptr || depth > kMaxTypeDepth) return;
    if (const auto* nullable = As<Nullable>(type)) {
      Report(type, FeatureIndex("nullable_types"));
      // Not a union member, even though the type admits null: `?false` therefore counts `false` as
      // a standalone literal.
      CheckType(nullable->Expr, false, depth + 1);
      return;
    }
    if (const auto* u = As<UnionType>(type)) {
      Report(type, FeatureIndex("union_types"));
      for (const Node* member : u->Types) CheckType(member, true, depth + 1);
      return;
    }
    if (const auto* i = As<IntersectionType>(type)) {
      Report(type, FeatureIndex("intersection_types"));
      // An intersection directly inside a union is what makes the form disjunctive. `(A&B)|C` at
      // level 80 passes the union itself and gets two reports at the intersection, one for version
      // 8.1 and one for 8.2.
      if (inside_union) Report(type, FeatureIndex("dnf_types"));
      for (const Node* member : i->Types) CheckType(member, false, depth + 1);
      return;
    }
    std::string_view text = SimpleNameText(type);
    if (text.empty()) return;
    if (EqualsFold(text, "int") || EqualsFold(text, "bool") || EqualsFold(text, "float") ||
        EqualsFold(text, "string")) {
      Report(type, FeatureIndex("scalar_type_hints"));
    } else if (EqualsFold(text, "void")) {
      Report(type, FeatureIndex("void_return"));
    } else if (EqualsFold(text, "true")) {
      Report(type, FeatureIndex("standalone_literal_types"));
    } else if (EqualsFold(text, "null") || EqualsFold(text, "false")) {
      // As union members, `null` and `false` came with union types in PHP 8.0, so `string|null`
      // gets no report here. `true` is different: it needs PHP 8.2 even inside a union, hence its
      // branch above ignores inside_union.
      if (!inside_union) Report(type, FeatureIndex("standalone_literal_types"));
    } else if (EqualsFold(text, "mixed")) {
      Report(type, FeatureIndex("mixed_type"));
    } else if (EqualsFold(text, "never")) {
      Report(type, FeatureIndex("never_type"));
    } else if (EqualsFold(text, "object")) {
      Report(type, FeatureIndex("object_type_hint"));
    } else if (EqualsFold(text, "iterable")) {
      Report(type, FeatureIndex("iterable_type"));
    }
  }

  // `self::CASE->name` / `->value`.
  static bool IsEnumPropertyFetch(const ExprPropertyFetch* fetch) {
    const auto* cc = As<ExprClassConstFetch>(fetch->Var);
    if (cc == nullptr || cc->Const == nullptr || SimpleNameText(cc->Class).empty()) return false;
    std::string_view property = SimpleNameText(fetch->Property);
    // Compared exactly, not through EqualsFold, because PHP property names are case-sensitive,
    // unlike its keywords and built-in type names.
    return property == "name" || property == "value";
  }

  static bool HasStringKeyedItem(const Node* n) {
    const auto* array = As<ExprArray>(n);
    if (array == nullptr) return false;
    for (const Node* item : array->Items) {
      const auto* it = As<ExprArrayItem>(item);
      // Only a literal string key counts: `['a' => 1]` qualifies, `[$k => 1]` does not, as the
      // value of $k cannot be known from the tree. Spread items are passed over since they carry
      // no key of their own.
      if (it != nullptr && it->SpreadToken == nullptr && As<ScalarString>(it->Key) != nullptr) {
        return true;
      }
    }
    return false;
  }

  // Rules of the node's own kind; returns the one child (a declared type)
  // the generic walk must skip, and sets `constant` to the children whose
  // subtrees count as constant expressions.
  const Node* Rules(const Node* n, ConstChildren* constant) {
    // Each case label has already settled the node's kind, so Cast can be used on n, while
    // children, whose kind is open, go through As and a null test. Returning null means that no
    // child is skipped.
    switch (n->node_type) {
      case NodeType::StmtClassConstList: {
        const auto* c = Cast<StmtClassConstList>(n);
        if (inside_trait_) Report(n, FeatureIndex("constants_in_traits"));
        if (HasVisibilityModifier(c->Modifiers)) Report(n, FeatureIndex("class_const_visibility"));
        if (HasModifier(c->Modifiers, "final")) Report(n, FeatureIndex("final_class_constants"));
        for (const Node* item : c->Consts) {
          // This inner `constant` hides the parameter of the same name. The value expressions are
          // not marked here but in the StmtConstant case, when the walk reaches each item.
          if (const auto* constant = As<StmtConstant>(item); constant && constant->Type) {
            Report(constant->Type, FeatureIndex("typed_class_constants"));
          }
        }
        return nullptr;
      }
      case NodeType::StmtConstant:
        constant->child = Cast<StmtConstant>(n)->Expr;
        return nullptr;
      case NodeType::StmtClass: {
        const auto* c = Cast<StmtClass>(n);
        if (c->Name == nullptr) Report(n, FeatureIndex("anonymous_classes"));
        if (HasModifier(c->Modifiers, "readonly")) Report(n, FeatureIndex("readonly_classes"));
        return nullptr;
      }
      case NodeType::StmtEnum:
        Report(n, FeatureIndex("enums"));
        return nullptr;
      case NodeType::StmtPropertyList: {
        const auto* p = Cast<StmtPropertyList>(n);
        if (p->Type != nullptr) {
          // Reported on the whole list before the type itself is examined, so `public ?int $a` at
          // level 70 gives typed_properties first and nullable_types second.
          Report(n, FeatureIndex("typed_properties"));
          CheckType(p->Type, false);
        }
        if (HasModifier(p->Modifiers, "readonly")) Report(n, FeatureIndex("readonly_properties"));
        if (HasModifier(p->Modifiers, "final")) Report(n, FeatureIndex("final_properties"));
        return p->Type;
      }
      case NodeType::StmtProperty: {
        const auto* p = Cast<StmtProperty>(n);
        if (!p->Hooks.empty()) Report(n, FeatureIndex("property_hooks"));
        if (p->SetVisibilityToken != nullptr)
          ReportToken(p->SetVisibilityToken, FeatureIndex("asymmetric_visibility"));
        // The default value is a constant expression; only its subtree gets the raised depth, so
        // hook bodies of the same property are walked at the surrounding depth.
        constant->child = p->Expr;
        return nullptr;
      }
      case NodeType::StmtPropertyHook:
        if (HasVisibilityModifier(Cast<StmtPropertyHook>(n)->Modifiers)) {
          Report(n, FeatureIndex("asymmetric_visibility"));
        }
        return nullptr;
      case NodeType::Parameter: {
        const auto* p = Cast<Parameter>(n);
        if (p->VisibilityToken != nullptr) Report(n, FeatureIndex("constructor_promotion"));
        if (p->SetVisibilityToken != nullptr)
          ReportToken(p->SetVisibilityToken, FeatureIndex("asymmetric_visibility"));
        if (p->ReadonlyToken != nullptr) Report(n, FeatureIndex("readonly_properties"));
        if (p->EllipsisToken != nullptr) Report(n, FeatureIndex("variadic_functions"));
        if (As<ExprNew>(p->DefaultValue) != nullptr)
          Report(p->DefaultValue, FeatureIndex("new_in_initializers"));
        // The default is recorded for depth marking and still walked, whereas the type is finished
        // by CheckType and returned so that Visit leaves it out.
        constant->child = p->DefaultValue;
        CheckType(p->Type, false);
        return p->Type;
      }
      case NodeType::StmtStaticVar: {
        const auto* s = Cast<StmtStaticVar>(n);
        if (As<ExprNew>(s->Expr) != nullptr) Report(s->Expr, FeatureIndex("new_in_initializers"));
        constant->child = s->Expr;
        return nullptr;
      }
      case NodeType::Attribute:
        for (const Node* arg : Cast<Attribute>(n)->Arguments) {
          const auto* a = As<Argument>(arg);
          if (a != nullptr && As<ExprNew>(a->Expr) != nullptr) {
            Report(a->Expr, FeatureIndex("new_in_initializers"));
          }
        }
        // An attribute can have several arguments, which the single child pointer cannot express,
        // so this flag has Visit wrap every Argument child. The walk then applies the Argument
        // rules to them as usual.
        constant->attribute_args = true;
        return nullptr;
      case NodeType::AttributeGroup:
        Report(n, FeatureIndex("attributes"));
        return nullptr;
      case NodeType::ExprArrowFunction: {
        const auto* f = Cast<ExprArrowFunction>(n);
        Report(n, FeatureIndex("arrow_functions"));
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
          // `[...['a' => 1]]` can give two reports at the same item, one for the spread (7.4) and
          // one for the string key (8.1); at level 80 only the second is left.
          Report(item, FeatureIndex("spread_in_arrays"));
          // Unpacking an array literal that has string keys; a string key
          // beside a spread of a variable is valid since PHP 7.4.
          if (HasStringKeyedItem(it->Val))
            Report(item, FeatureIndex("array_unpacking_string_keys"));
        }
        return nullptr;
      case NodeType::Argument: {
        const auto* a = Cast<Argument>(n);
        if (a->ParameterNameToken != nullptr) Report(n, FeatureIndex("named_arguments"));
        // `foo(...)` parses as an argument with an ellipsis and no expression. `foo(...$args)` has
        // both and is ordinary argument unpacking, so it must not match.
        if (a->EllipsisToken != nullptr && a->Expr == nullptr)
          Report(n, FeatureIndex("first_class_callables"));
        return nullptr;
      }
      case NodeType::ExprMethodCall: {
        const auto* m = Cast<ExprMethodCall>(n);
        // Both `->` and `?->` calls share this node kind; only the operator's text tells them
        // apart.
        if (m->ObjectOperatorToken != nullptr && m->ObjectOperatorToken->Value == "?->") {
          Report(n, FeatureIndex("nullsafe_operator"));
        }
        return nullptr;
      }
      case NodeType::ExprPropertyFetch: {
        const auto* f = Cast<ExprPropertyFetch>(n);
        if (f->ObjectOperatorToken != nullptr && f->ObjectOperatorToken->Value == "?->") {
          Report(n, FeatureIndex("nullsafe_operator"));
        }
        // The depth is that of the surrounding constant expression, raised by marks that Visit
        // placed around an ancestor. The same fetch in ordinary code, at depth 0, is not reported.
        if (const_depth_ > 0 && IsEnumPropertyFetch(f))
          Report(n, FeatureIndex("enum_properties_in_const_expr"));
        return nullptr;
      }
      case NodeType::ScalarLnumber: {
        std::string_view v = Cast<ScalarLnumber>(n)->Value;
        // `0o17` and `0O17` match, while the older octal `017` and the hexadecimal `0x1F` fail on
        // the second character. The size test comes first so that a lone `0` is never indexed past
        // its end.
        if (v.size() >= 2 && v[0] == '0' && (v[1] == 'o' || v[1] == 'O')) {
          Report(n, FeatureIndex("octal_literal_0o"));
        }
        return nullptr;
      }
      case NodeType::ExprBinaryCoalesce:
        Report(n, FeatureIndex("null_coalescing"));
        return nullptr;
      case NodeType::ExprAssignCoalesce:
        Report(n, FeatureIndex("null_coalescing_assign"));
        return nullptr;
      case NodeType::ExprBinarySpaceship:
        Report(n, FeatureIndex("spaceship"));
        return nullptr;
      case NodeType::ExprMatch:
        Report(n, FeatureIndex("match_expression"));
        return nullptr;
      case NodeType::ExprBinaryPipe:
        Report(n, FeatureIndex("pipe_operator"));
        return nullptr;
      case NodeType::ExprLazyGhost:
      case NodeType::ExprLazyProxy:
        Report(n, FeatureIndex("lazy_objects"));
        return nullptr;
      default:
        return nullptr;
    }
  }

  // Applies the node's rules and pushes its children, last first, so they
  // are visited in field order; marks around a child restore the state the
  // child's subtree changed.
  void Visit(const Node* n) {
    ConstChildren constant;
    const Node* skip = Rules(n, &constant);
    const bool trait = n->node_type == NodeType::StmtTrait;
    // Pushed before the children and so popped after all of them. It records the state from before
    // the trait, as the flag is only changed once kEnterTrait is popped.
    if (trait) stack_.push_back(MarkNode(inside_trait_ ? kRestoreTraitOn : kRestoreTraitOff));
    const bool any_constant = constant.child != nullptr || constant.attribute_args;
    auto push = [&](const Node* child) {
      // Null children must stop here, since Run passes whatever it pops straight to Visit. The
      // inert test reads the child's kind and so has to come after the null test.
      if (child == nullptr || child == skip ||
          fields_.inert[static_cast<size_t>(child->node_type)]) {
        return;
      }
      if (any_constant && (child == constant.child ||
                           (constant.attribute_args && child->node_type == NodeType::Argument))) {
        // Pushed in reverse of the order they take effect: kDepthUp is popped first, then the
        // child with its whole subtree, then kDepthDown. Every raise is thereby paired with a
        // drop.
        stack_.push_back(MarkNode(kDepthDown));
        stack_.push_back(child);
        stack_.push_back(MarkNode(kDepthUp));
        return;
      }
      stack_.push_back(child);
    };
    auto [first, last] = fields_.range[static_cast<size_t>(n->node_type)];
    // Comparing before the decrement lets the unsigned index run down to first, even when that is
    // 0. A range of {10, 12} visits 11 and then 10, and an empty range does nothing.
    for (uint32_t i = last; i-- > first;) {
      const FieldRef& f = fields_.fields[i];
      if (f.Kind == ChildKind::NodeField) {
        push(NodeAt(n, f.Offset));
      } else {
        const NodeList& list = NodeListAt(n, f.Offset);
        for (uint32_t j = list.size(); j-- > 0;) push(list[j]);
      }
    }
    // Must be the last push, so that it is the first popped and the flag is set before any child
    // of the trait is visited.
    if (trait) stack_.push_back(MarkNode(kEnterTrait));
  }

  const int level_;
  // Refers to the function-local static in ChildFields, which outlives every Scan.
  const ChildFieldTable& fields_;
  bool inside_trait_ = false;
  // Above zero while the walk is inside a constant expression; back at zero when the stack has run
  // empty.
  int const_depth_ = 0;
  // Holds nodes and marks mixed, and never a null pointer.
  std::vector<const Node*> stack_;
  std::vector<VersionReport> reports_;
};

}  // namespace

// The tree is only read, and a null root gives an empty list. Reports come in walk order, a node's
// own before those from the children it pushes, and are neither sorted nor deduplicated.
std::vector<VersionReport> ScanLanguageLevel(int level, const ast::Node* root) {
  return Scan(level).Run(root);
}

}  // namespace phpq::workspace
