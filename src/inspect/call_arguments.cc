// Call arguments against the parameters the index records for the callee:
// a positional argument after a named one, unknown and repeated names, too
// few and too many arguments. A spread of an array literal is looked into;
// any other spread leaves the count unknown and the count checks silent.
#include "inspect/call_arguments.h"

#include <array>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/texts.h"
#include "inspect/walker.h"

namespace phpq::inspect {
namespace {

// The largest parameter count kept inline: 32 flags still sit in the array, while a callee with 33
// parameters puts all of its flags in the vector.
constexpr size_t kInlineFlags = 32;

// One flag per parameter; no allocation up to kInlineFlags parameters.
class FillFlags {
 public:
  // The constructor, Get and Set must all make the same comparison with kInlineFlags, or a flag
  // would be written to one store and read from the other.
  explicit FillFlags(size_t count) : count_(count) {
    if (count > kInlineFlags) large_.assign(count, 0);
  }
  // Neither Get nor Set checks the range, so i must be below the count given to the constructor.
  bool Get(size_t i) const { return count_ > kInlineFlags ? large_[i] != 0 : small_[i]; }
  void Set(size_t i) {
    if (count_ > kInlineFlags) {
      large_[i] = 1;
    } else {
      small_[i] = true;
    }
  }

 private:
  size_t count_;
  std::array<bool, kInlineFlags> small_{};
  std::vector<uint8_t> large_;
};

// For f($a, $b = 1, ...$rest) this is required 1, fixed 2 and variadic true. The variadic
// parameter is in neither count, so required never exceeds fixed.
struct CalleeShape {
  size_t required = 0;
  size_t fixed = 0;
  bool variadic = false;
};

CalleeShape ShapeOf(const symbols::Symbol& callee) {
  CalleeShape shape;
  for (const symbols::ParamInfo& p : callee.params) {
    if (p.variadic) {
      shape.variadic = true;
      continue;
    }
    ++shape.fixed;
    if (!p.has_default && !p.optional) ++shape.required;
  }
  return shape;
}

// Names compare byte for byte, as PHP's named arguments do; a later
// parameter of the same name wins.
void FillIndex(const symbols::Symbol& callee, ParamIndex* index) {
  for (size_t i = 0; i < callee.params.size(); ++i) {
    const std::string& name = callee.params[i].name;
    // The stored value is the position in params, the same number that indexes FillFlags. A
    // parameter without a name is left out and can only be filled by position.
    if (!name.empty()) index->Set(name, static_cast<int32_t>(i), true);
  }
}

// Takes one character off each end when the text starts with a quote, so 'id' in the source gives
// id. Escapes are not decoded, and the view points into the literal's own text.
std::string_view StringLiteralName(const ast::ScalarString* s) {
  std::string_view text = s->Value;
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"')) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

enum class KeyKind { kPositional, kNamed, kUnknown };

// Peels parentheses and plus signs in any order before deciding, so (+(3)) counts as 3. *name is
// written only for kNamed.
KeyKind KindOfKey(const ast::Node* key, std::string_view* name) {
  while (true) {
    if (const auto* p = ast::As<ast::ExprBrackets>(key)) {
      key = p->Expr;
    } else if (const auto* u = ast::As<ast::ExprUnaryPlus>(key)) {
      key = u->Expr;
    } else {
      break;
    }
  }
  if (key == nullptr) return KeyKind::kUnknown;
  if (key->node_type == ast::NodeType::ScalarLnumber) return KeyKind::kPositional;
  if (const auto* m = ast::As<ast::ExprUnaryMinus>(key)) {
    return m->Expr != nullptr && m->Expr->node_type == ast::NodeType::ScalarLnumber
               ? KeyKind::kPositional
               : KeyKind::kUnknown;
  }
  if (const auto* s = ast::As<ast::ScalarString>(key)) {
    *name = StringLiteralName(s);
    return KeyKind::kNamed;
  }
  return KeyKind::kUnknown;
}

// The argument's name, one trailing ":" dropped; "" for a positional one.
std::string_view ArgumentName(const ast::Argument* a) {
  if (a->ParameterNameToken == nullptr) return {};
  std::string_view name = a->ParameterNameToken->Value;
  if (name.ends_with(':')) name.remove_suffix(1);
  return name;
}

// What the arguments fill. The callbacks decide what is reported:
// positional_after_named(pos) and named(name, pos) -> reported.
struct Tally {
  size_t positional = 0;
  // Includes the items of a spread array only when the whole array could be read.
  size_t count = 0;
  size_t named = 0;
  bool seen_named = false;
  // Set when a callback answered true; CheckCallArguments then leaves out its list of missing
  // parameters.
  bool reported = false;
  // Turns false at the first spread that cannot be read and never back; count then leaves that
  // spread out and is not compared.
  bool known = true;
};

// Walks the arguments from left to right and treats each item of a spread array literal like an
// argument written out. Positional ones set their flag here, but a named one is only handed to the
// callback, which has to look up the name and set the flag itself. For f(1, ...[2, 'c' => 3]) the
// tally ends with positional 2, named 1 and count 3.
template <typename PositionalAfterNamed, typename Named>
void TallyArguments(const ast::NodeList& arguments, size_t params, FillFlags* flags, Tally* t,
                    PositionalAfterNamed&& positional_after_named, Named&& named) {
  auto positional = [&](const Position* pos) {
    if (t->seen_named && positional_after_named(pos)) t->reported = true;
    // Surplus arguments are counted but have no flag; without the test Set would write past the
    // end.
    if (t->positional < params) flags->Set(t->positional);
    ++t->positional;
  };
  auto by_name = [&](std::string_view name, const Position* pos) {
    if (named(name, pos)) t->reported = true;
    ++t->named;
    t->seen_named = true;
  };
  for (const ast::Node* node : arguments) {
    const auto* a = ast::As<ast::Argument>(node);
    if (a == nullptr) continue;
    if (a->EllipsisToken != nullptr) {
      const auto* array = ast::As<ast::ExprArray>(a->Expr);
      if (array == nullptr) {
        t->known = false;
        continue;
      }
      bool understood = true;
      for (const ast::Node* entry : array->Items) {
        const auto* item = ast::As<ast::ExprArrayItem>(entry);
        if (item == nullptr || item->SpreadToken != nullptr) {
          // Items already read keep their effect on the flags and the tally; only the array's size
          // is not added to count.
          understood = false;
          break;
        }
        const Position* q = PositionOf(item) != nullptr ? PositionOf(item) : PositionOf(a);
        if (item->Key == nullptr) {
          positional(q);
          continue;
        }
        std::string_view name;
        const KeyKind kind = KindOfKey(item->Key, &name);
        if (kind == KeyKind::kUnknown) {
          understood = false;
          break;
        }
        if (kind == KeyKind::kPositional) {
          positional(q);
        } else {
          by_name(name, q);
        }
      }
      if (understood) {
        t->count += array->Items.size();
      } else {
        t->known = false;
      }
      continue;
    }
    ++t->count;
    const std::string_view name = ArgumentName(a);
    if (a->ParameterNameToken != nullptr) {
      by_name(name, PositionOf(a));
    } else {
      positional(PositionOf(a));
    }
  }
}

}  // namespace

// Name and order mistakes are reported during the tally, at the argument itself; count mistakes
// come afterwards, at pos. Without named arguments the parameters fill from the left and comparing
// numbers is enough; with them, gaps are possible and the flags have to be read one by one.
void InspectionWalker::CheckCallArguments(const Position* pos, const symbols::Symbol* callee,
                                          const ast::NodeList& arguments) {
  // A @method tag's parameters lose their defaults in the index: its
  // signature cannot tell what is required.
  if (callee == nullptr || callee->is_docblock) return;
  const CalleeShape shape = ShapeOf(*callee);
  Lease<ParamIndex> index = TakeParamIndex();
  FillIndex(*callee, index.get());
  FillFlags flags(callee->params.size());
  Tally t;
  const std::string_view callee_name = callee->name;
  TallyArguments(
      arguments, callee->params.size(), &flags, &t,
      [&](const Position* at) {
        Report(at, 2, FormatMessage(texts::kPositionalAfterNamedMessage, {callee_name}),
               texts::kPositionalAfterNamed, 5);
        return true;
      },
      [&](std::string_view name, const Position* at) {
        const int32_t* i = index->Get(name);
        if (i == nullptr) {
          // PHP collects unknown names into a variadic parameter.
          if (shape.variadic) return false;
          Report(at, 2, FormatMessage(texts::kUnknownNamedParamMessage, {name, callee_name}),
                 texts::kUnknownNamedParam, 5);
          return true;
        }
        // Filled by position or by an earlier name: with $a as the first parameter, f(1, a: 2)
        // ends up here.
        if (flags.Get(static_cast<size_t>(*i))) {
          Report(at, 2, FormatMessage(texts::kNamedParamOverwriteMessage, {name, callee_name}),
                 texts::kNamedParamOverwrite, 5);
          return true;
        }
        flags.Set(static_cast<size_t>(*i));
        return false;
      });
  if (t.named == 0) {
    if (!t.known) return;
    if (t.count < shape.required) {
      const std::string n = std::to_string(t.count);
      const std::string required = std::to_string(shape.required);
      const std::string_view word =
          callee->kind == symbols::SymbolKind::kMethod ? texts::kMethodWord : texts::kFunctionWord;
      Report(pos, 2,
             FormatMessage(texts::kTooFewArgumentsMessage, {callee_name, n, word, required}),
             texts::kMissingRequiredParams, 5);
      return;
    }
    // f($a, $b = 1) has fixed 2, so three arguments are reported; a variadic parameter would take
    // the third.
    if (!shape.variadic && t.count > shape.fixed) {
      const std::string fixed = std::to_string(shape.fixed);
      const std::string n = std::to_string(t.count);
      Report(pos, 3, FormatMessage(texts::kTooManyArgsMessage, {callee_name, fixed, n}),
             texts::kTooManyArgs, 5);
    }
    return;
  }
  // A misspelt name leaves its parameter unfilled, so for f($size) the call f(sise: 1) would
  // otherwise be reported twice for one mistake.
  if (t.reported || !t.known) return;
  std::string missing;
  for (size_t i = 0; i < callee->params.size(); ++i) {
    const symbols::ParamInfo& p = callee->params[i];
    if (p.variadic || p.has_default || p.optional || flags.Get(i)) continue;
    if (!missing.empty()) missing += texts::kMissingParameterSeparator;
    missing += "$";
    missing += p.name;
  }
  if (!missing.empty()) {
    Report(pos, 2, FormatMessage(texts::kMissingParametersMessage, {callee_name, missing}),
           texts::kMissingRequiredParams, 5);
  }
}

// Inside namespace App an unimported strlen is looked up as App\strlen and then as strlen. Only
// that namespace step goes on after a miss: an import or a name with a backslash is decided by its
// one lookup. Gives null when the callee has no name text.
symbols::SymbolPtr InspectionWalker::CalledFunction(const ast::Node* call) {
  const ast::Node* function = ast::Cast<ast::ExprFunctionCall>(call)->Function;
  const std::string_view written = NameTextView(function, names.get());
  if (written.empty()) return nullptr;
  // As PHP resolves a call: a fully qualified name as written; an
  // unqualified one through the function imports, else in the namespace
  // and then in the global one. Class imports name no functions.
  if (function->node_type == ast::NodeType::NameFullyQualified) {
    return FindFunction(workspace, filePath, written, written);
  }
  if (written.find('\\') != std::string_view::npos) {
    // PHP resolves the first segment of such a name through the same imports as a class name,
    // hence the class resolver.
    const std::string_view resolved = ResolveClassNameNode(function);
    return FindFunction(workspace, filePath, resolved, resolved);
  }
  if (const std::string_view* imported = functionImports->Get(written)) {
    return FindFunction(workspace, filePath, *imported, *imported);
  }
  if (!currentNamespace.empty()) {
    const std::string_view local = names->Join({currentNamespace, "\\", written});
    if (symbols::SymbolPtr s = FindFunction(workspace, filePath, local, local)) return s;
  }
  return FindFunction(workspace, filePath, written, written);
}

void InspectionWalker::CheckFunctionCallArguments(const ast::Node* call,
                                                  const symbols::Symbol* callee) {
  if (callee == nullptr) return;
  CheckCallArguments(PositionOf(call), callee, ast::Cast<ast::ExprFunctionCall>(call)->Arguments);
}

// Runs the same tally as CheckCallArguments with callbacks that report nothing. Unknown names,
// repeated names and surplus arguments do not turn the answer to false; what counts is whether the
// required parameters are filled. A docblock callee is judged like any other here.
bool ArgumentsFit(const symbols::Symbol* callee, const ast::NodeList& arguments) {
  if (callee == nullptr) return false;
  const CalleeShape shape = ShapeOf(*callee);
  Lease<ParamIndex> index = TakeParamIndex();
  FillIndex(*callee, index.get());
  FillFlags flags(callee->params.size());
  Tally t;
  TallyArguments(
      arguments, callee->params.size(), &flags, &t, [](const Position*) { return false; },
      [&](std::string_view name, const Position*) {
        if (const int32_t* i = index->Get(name)) flags.Set(static_cast<size_t>(*i));
        return false;
      });
  if (!t.known) return true;
  if (t.named > 0) {
    for (size_t i = 0; i < callee->params.size(); ++i) {
      const symbols::ParamInfo& p = callee->params[i];
      if (!p.variadic && !p.has_default && !p.optional && !flags.Get(i)) return false;
    }
    return true;
  }
  return t.count >= shape.required;
}

}  // namespace phpq::inspect
