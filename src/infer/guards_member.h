#pragma once

#include <string>
#include <string_view>

#include "ast/node.h"
#include "containers/pools.h"
#include "infer/guards_common.h"
#include "infer/guards_node_set.h"

namespace phpq::infer {

// Fills the two result sets with the method calls and property fetches of
// the tree under root that method_exists, property_exists or isset protects
// at that point (a checked branch, an early exit on the negated check, a
// later operand of &&, a ternary branch), and with every property fetch
// that isset, empty, unset or the left side of ?? and ??= reads (PHP never
// warns there). Guards never cross function, method or closure borders.
// Recurses through the tree: run it on an analysis thread's large stack.
// Given root's text, subtrees that name no isset, empty, unset, ?? or
// existence check are not entered.
void CollectMemberGuards(const ast::Node* root, GuardedNodes* method_calls,
                         GuardedNodes* property_fetches, std::string_view text = {});

// Keys join a receiver key and a member name with this byte, which no PHP
// name holds.
inline constexpr char kMemberKeySeparator = '\x1f';

// What is known at one point of the walk: member keys of methods and of
// properties known to exist, and property chains tested by isset. A fork
// borrows its parent's sets and copies one on its first addition, so a
// branch that adds nothing copies nothing and never changes its parent.
class MemberGuardRecord {
 public:
  enum class Kind { kMethod, kProperty, kIsset };

  // An empty record; a set is taken from the pool on its first addition.
  static MemberGuardRecord New();
  MemberGuardRecord Fork() const { return *this; }

  // key = receiver key + separator + member; methods go to the method keys,
  // the other kinds to the property keys.
  void AddMemberGuard(std::string_view receiver, std::string_view member, Kind kind);
  void AddChainGuard(std::string_view chain_key);

  bool HasMethodKey(std::string_view key) const { return Has(methods_, key); }
  bool HasPropertyKey(std::string_view key) const { return Has(properties_, key); }
  bool HasChainKey(std::string_view key) const { return Has(chains_, key); }

  // Whether a set is still shared with another record.
  bool MethodKeysBorrowed() const { return methods_.use_count() > 1; }
  bool PropertyKeysBorrowed() const { return properties_.use_count() > 1; }
  bool ChainKeysBorrowed() const { return chains_.use_count() > 1; }

 private:
  MemberGuardRecord() = default;
  // The key's bytes, kept for good (interned): forks and copies of a set
  // hold views of them.
  static std::string_view Keep(std::string_view key);
  static void AddTo(guards::SharedStringSet* set, std::string_view key);
  static bool Has(const guards::SharedStringSet& set, std::string_view key) {
    return set != nullptr && set->Contains(key);
  }

  guards::SharedStringSet methods_;
  guards::SharedStringSet properties_;
  guards::SharedStringSet chains_;
};

}  // namespace phpq::infer
