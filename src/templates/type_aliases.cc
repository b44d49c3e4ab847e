/*
 * Turns the type texts of a template into lists of keys, resolving aliases on the way. A text is
 * parsed into a record, Expand swaps alias names for what they stand for, and Keys reads the keys
 * off the resulting shape, list or union, calling expansion again for entry values and union
 * members. Tables are filled and searched by lower-cased name. Cycles end at the list of names in
 * progress or, where that list starts anew, at the depth limit and the work budget.
 */
#include "templates/type_aliases.h"

#include <algorithm>

#include "base/utf8.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// Key computation may branch at every union member; a template whose
// aliases share members (A1 = A2 | A2, A2 = A3 | A3, ...) would take
// exponential time without a bound on the work of one request.
constexpr int kKeysBudget = 4096;

std::string Lower(std::string_view text) { return types::LowerText(text); }

// `whole`: the record itself is returned, so a shape's entries are rebuilt;
// otherwise only the record's text is wanted, which a shape's entries do not
// change (the text of a shape is its source), so they are left alone.
TypeExpr Expand(const TypeAliasTable& table, const TypeExpr& expr,
                std::vector<std::string>& visiting, int depth, bool whole) {
  // An alias hop and a step into an entry each add one to depth, so long alias chains end here
  // too, the rest left as written.
  if (depth > kMaxTypeDepth) return expr;
  switch (expr.Kind) {
    case TypeExprKind::kName: {
      const std::string key = Lower(expr.Name);
      const auto it = table.find(key);
      if (it == table.end()) return expr;
      // A name already in progress stays a name: with A = B and B = A, expanding A goes to B and
      // comes back as the name A.
      if (std::find(visiting.begin(), visiting.end(), key) != visiting.end()) return expr;
      visiting.push_back(key);
      TypeExpr out = Expand(table, ParseTypeExpr(it->second.Type), visiting, depth + 1, whole);
      // Popped so that a sibling entry can expand the same alias; only names on the current path
      // make a cycle.
      visiting.pop_back();
      return out;
    }
    case TypeExprKind::kShape:
    case TypeExprKind::kList: {
      if (!whole) return expr;
      TypeExpr out = expr;
      for (ShapeEntry& e : out.Entries) {
        // With Id = int, the entry value Id becomes "int". Source is not rebuilt, so TypeExprText
        // of this record still gives the written text.
        e.Value = TypeExprText(Expand(table, ParseTypeExpr(e.Value), visiting, depth + 1, false));
      }
      if (!out.Elem.empty()) {
        out.Elem = TypeExprText(Expand(table, ParseTypeExpr(out.Elem), visiting, depth + 1, false));
      }
      return out;
    }
    // Unions come back with their members unexpanded; Keys expands those one by one.
    default:
      return expr;
  }
}

TypeExpr ExpandFresh(const TypeAliasTable* table, const TypeExpr& expr, bool whole) {
  if (table == nullptr) return expr;
  std::vector<std::string> visiting;
  return Expand(*table, expr, visiting, 0, whole);
}

// Running out of budget or depth gives an empty list, and one empty member empties its union, so
// the caller then gets no keys at all instead of a part of them.
std::vector<TypeKey> Keys(const TypeAliasTable* table, const TypeExpr& expr, int depth,
                          int* budget) {
  if (depth > kMaxTypeDepth || --*budget < 0) return {};
  std::vector<TypeKey> out;
  switch (expr.Kind) {
    case TypeExprKind::kShape:
    case TypeExprKind::kList: {
      const std::string_view kind =
          expr.Kind == TypeExprKind::kShape ? kShapeKeyLabel : kListKeyLabel;
      for (const ShapeEntry& e : expr.Entries) {
        if (e.Key.empty()) continue;
        std::string type = e.Value;
        if (table != nullptr)
          type = TypeExprText(ExpandFresh(table, ParseTypeExpr(e.Value), false));
        out.push_back({e.Key, std::move(type), kind});
      }
      return out;
    }
    case TypeExprKind::kUnion: {
      std::vector<std::vector<TypeKey>> members;
      for (const std::string& m : expr.Union) {
        // Each expansion starts with no names in progress, so a union that contains itself is not
        // caught as a cycle. For A = {x: int} | A the recursion runs to the depth limit, and the
        // empty list from there empties every union above it.
        std::vector<TypeKey> keys =
            Keys(table, ExpandFresh(table, ParseTypeExpr(m), true), depth + 1, budget);
        if (keys.empty()) return {};
        members.push_back(std::move(keys));
      }
      if (members.empty()) return {};
      // A key counts only when every member has it; spelling and type come from the first member.
      // {id: int, name: string} | {ID: string} gives id with type int.
      for (const TypeKey& k : members[0]) {
        const bool everywhere =
            std::all_of(members.begin() + 1, members.end(), [&](const std::vector<TypeKey>& ks) {
              return std::any_of(ks.begin(), ks.end(),
                                 [&](const TypeKey& o) { return base::EqualFold(o.Name, k.Name); });
            });
        if (everywhere) out.push_back(k);
      }
      return out;
    }
    case TypeExprKind::kName:
    case TypeExprKind::kGeneric: {
      if (table == nullptr) return {};
      const TypeExpr x = ExpandFresh(table, expr, true);
      // What is still a name here is unknown or cyclic; calling Keys on it would repeat this step
      // up to the depth limit.
      if (x.Kind == TypeExprKind::kName || x.Kind == TypeExprKind::kGeneric) return {};
      return Keys(table, x, depth + 1, budget);
    }
    default:
      return {};
  }
}

}  // namespace

TypeAliasTable NewTypeAliasTable(const std::vector<TypeAlias>& aliases) {
  TypeAliasTable table;
  for (const TypeAlias& a : aliases) table.insert_or_assign(Lower(a.Name), a);
  return table;
}

TypeAliasTable TypeAliasTableOf(std::string_view text, std::string_view path) {
  return NewTypeAliasTable(ScanTypeAliases(text, path));
}

DeclaredTypes DeclaredTypeMap(std::string_view text) {
  DeclaredTypes map;
  for (TypeDeclaration& d : ScanTypeDeclarations(text)) {
    map.insert_or_assign(Lower(d.Name), std::move(d.Type));
  }
  return map;
}

TypeExpr ExpandAliases(const TypeAliasTable* table, const TypeExpr& expr,
                       std::vector<std::string>* visiting) {
  if (table == nullptr) return expr;
  // With a list from the caller, the names already in it count as in progress and stay unexpanded.
  if (visiting == nullptr) return ExpandFresh(table, expr, true);
  // The caller's set comes back as it was: every name pushed is popped.
  return Expand(*table, expr, *visiting, 0, true);
}

TypeExpr ParseAndExpandType(std::string_view text, const TypeAliasTable* table) {
  TypeExpr expr = ParseTypeExpr(text);
  return table == nullptr ? expr : ExpandAliases(table, expr);
}

std::vector<TypeKey> KeysOfType(const TypeAliasTable* table, const TypeExpr& expr) {
  // Each call has its own budget, so every step of a member chain starts with a full one.
  int budget = kKeysBudget;
  return Keys(table, expr, 0, &budget);
}

std::vector<TypeKey> KeysOfTypeText(std::string_view text, const TypeAliasTable* table) {
  if (text.empty()) return {};
  return KeysOfType(table, ParseAndExpandType(text, table));
}

std::vector<TypeKey> KeysOfTypeWithPrefix(std::string_view text, const TypeAliasTable* table,
                                          std::string_view prefix) {
  std::vector<TypeKey> keys = KeysOfTypeText(text, table);
  if (keys.empty() || prefix.empty()) return keys;
  const std::string lower_prefix = Lower(prefix);
  std::vector<TypeKey> out;
  for (TypeKey& k : keys) {
    if (Lower(k.Name).starts_with(lower_prefix)) out.push_back(std::move(k));
  }
  return out;
}

// With user declared as User, User = {profile: Profile} and Profile = {city: string}, the chain
// user, profile finds the key profile with the type text "{city: string}" and then returns city.
std::vector<TypeKey> KeysOfMemberChain(std::string_view text, std::string_view path,
                                       const std::vector<std::string>& chain,
                                       std::string_view prefix) {
  if (chain.empty()) return {};
  const TypeAliasTable table = TypeAliasTableOf(text, path);
  const TypeAliasTable* t = table.empty() ? nullptr : &table;
  const DeclaredTypes declared = DeclaredTypeMap(text);
  const auto it = declared.find(Lower(chain[0]));
  if (it == declared.end()) return {};
  std::string type = it->second;
  for (size_t i = 1; i < chain.size(); ++i) {
    const std::vector<TypeKey> keys = KeysOfType(t, ParseAndExpandType(type, t));
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const TypeKey& k) {
      return base::EqualFold(k.Name, chain[i]);
    });
    if (key == keys.end()) return {};
    type = key->Type;
  }
  return KeysOfTypeWithPrefix(type, t, prefix);
}

}  // namespace phpq::templates
