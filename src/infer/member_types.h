#pragma once

#include <span>
#include <string_view>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// `$this`, `static`, `self` and `parent` in a member's declared type, seen
// through `receiver`: the first two are the receiver; `parent` the owner's
// parent; `self` the owner, or the receiver for a fluent method, which also
// gives the receiver for the owner's own name and the receiver's ancestors.
types::Type BindSelfReferences(const types::Type& type, const types::Type& receiver,
                               std::string_view owner, std::string_view parent_name, bool fluent,
                               const SymbolSource* source);

// The method returns its receiver: it is marked so, or returns what another
// such method of the receiver's class returns.
bool ReturnsReceiver(const types::Type& receiver, const symbols::Symbol& method,
                     const SymbolSource* source);

// The declared return type of `method` called on `receiver`: self
// references bound, the receiver's template bindings substituted, the
// inherited generic declaration when the method's own says nothing, and the
// method's templates bound from `argument_types` when given.
types::Type MethodReturnThroughReceiver(const types::Type& receiver, const symbols::Symbol& method,
                                        std::span<const types::Type> argument_types,
                                        const SymbolSource* source);
// The return type of the named method on the receiver; absent when the
// method is not found. A trait's method not found in the trait itself is
// answered by the classes that use the trait.
types::Type MethodReturnTypeOf(const types::Type& receiver, std::string_view method,
                               const SymbolSource* source);
// The same with argument types for the method's templates, without the
// trait users.
types::Type MethodReturnTypeWithArguments(const types::Type& receiver, std::string_view method,
                                          std::span<const types::Type> argument_types,
                                          const SymbolSource* source);
// The declared type of the named property (with or without "$") on the
// receiver, its template bindings substituted; absent when not found.
types::Type PropertyTypeOf(const types::Type& receiver, std::string_view property,
                           const SymbolSource* source);

}  // namespace phpq::infer
