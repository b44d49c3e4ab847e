/*
 * Turns reference kinds into their text and into the counters of UsageCounts. Increment finds its
 * counter through CounterOf, while Add and Total expand the header's field list, so a counter
 * added to that list is summed with no change here. CountForKind picks the counters that speak for
 * one kind of declaration.
 */
#include "symbols/ref_edge.h"

#include "symbols/names.h"

namespace phpq::symbols {

std::string_view String(RefKind kind) {
  switch (kind) {
    case RefKind::kExtends:
      return "extends";
    case RefKind::kImplements:
      return "implements";
    case RefKind::kUsesTrait:
      return "uses-trait";
    case RefKind::kInstantiates:
      return "instantiates";
    case RefKind::kFunctionCall:
      return "function-call";
    case RefKind::kStaticCall:
      return "static-call";
    case RefKind::kStaticPropRead:
      return "static-prop-read";
    case RefKind::kStaticPropWrite:
      return "static-prop-write";
    case RefKind::kConstRead:
      return "const-read";
    case RefKind::kTypeRef:
      return "type-ref";
    case RefKind::kUseStatement:
      return "use-statement";
    case RefKind::kCallsMethod:
      return "calls-method";
    case RefKind::kReadsProperty:
      return "reads-property";
    case RefKind::kWritesProperty:
      return "writes-property";
    case RefKind::kGlobalVar:
      return "global-var";
    case RefKind::kGlobalVarWrite:
      return "global-var-write";
    case RefKind::kPropInitWrite:
      return "prop-init-write";
    case RefKind::kStaticPropInitWrite:
      return "static-prop-init-write";
  }
  // Reached by a number outside the enum, such as one cast from stored data. The switch has no
  // default, which lets compilers warn when a new enumerator lacks a case.
  return kUnknownKindText;
}

namespace {

// Eighteen kinds share sixteen counters: a write by an initializer counts together with the other
// writes of its sort, static or not. The pointer leads into `c`, and is null for a number outside
// the enum.
int64_t* CounterOf(UsageCounts& c, RefKind kind) {
  switch (kind) {
    case RefKind::kExtends:
      return &c.extends;
    case RefKind::kImplements:
      return &c.implementations;
    case RefKind::kUsesTrait:
      return &c.trait_uses;
    case RefKind::kInstantiates:
      return &c.instantiations;
    case RefKind::kFunctionCall:
      return &c.function_calls;
    case RefKind::kStaticCall:
      return &c.static_calls;
    case RefKind::kStaticPropRead:
      return &c.static_property_reads;
    case RefKind::kStaticPropWrite:
    case RefKind::kStaticPropInitWrite:
      return &c.static_property_writes;
    case RefKind::kConstRead:
      return &c.const_reads;
    case RefKind::kTypeRef:
      return &c.type_refs;
    case RefKind::kUseStatement:
      return &c.use_statements;
    case RefKind::kCallsMethod:
      return &c.instance_calls;
    case RefKind::kReadsProperty:
      return &c.property_reads;
    case RefKind::kWritesProperty:
    case RefKind::kPropInitWrite:
      return &c.property_writes;
    case RefKind::kGlobalVar:
      return &c.global_var_reads;
    case RefKind::kGlobalVarWrite:
      return &c.global_var_writes;
  }
  return nullptr;
}

}  // namespace

void UsageCounts::Increment(RefKind kind, int64_t n) {
  if (int64_t* counter = CounterOf(*this, kind)) *counter += n;
}

// Neither operand changes; the sums go into a fresh object.
UsageCounts UsageCounts::Add(const UsageCounts& other) const {
  UsageCounts sum;
#define PHPQ_ADD_COUNTER(member, key) sum.member = member + other.member;
  PHPQ_USAGE_COUNTS_FIELDS(PHPQ_ADD_COUNTER)
#undef PHPQ_ADD_COUNTER
  return sum;
}

int64_t UsageCounts::Total() const {
  int64_t total = 0;
#define PHPQ_SUM_COUNTER(member, key) total += member;
  PHPQ_USAGE_COUNTS_FIELDS(PHPQ_SUM_COUNTER)
#undef PHPQ_SUM_COUNTER
  return total;
}

// The cases overlap, since static_calls counts for class-likes and for methods alike, so results
// for different kinds must not be added up. With instance_calls 2 and static_calls 3, a method
// gets 5, a function 0.
int64_t UsageCounts::CountForKind(SymbolKind kind) const {
  switch (kind) {
    case SymbolKind::kClass:
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kEnum:
      return extends + implementations + trait_uses + instantiations + type_refs + use_statements +
             static_calls;
    case SymbolKind::kFunction:
      // Use statements do not count here: a function that is only imported gives 0.
      return function_calls;
    case SymbolKind::kMethod:
      return instance_calls + static_calls;
    case SymbolKind::kProperty:
      return static_property_reads + static_property_writes + property_reads + property_writes;
    case SymbolKind::kClassConst:
      return const_reads;
    case SymbolKind::kVar:
      return global_var_reads + global_var_writes;
    // Kinds without a case of their own get the sum of all counters.
    default:
      return Total();
  }
}

}  // namespace phpq::symbols
