#pragma once

// The fixed texts of the class hierarchy, signature, generic and property
// checks: codes, messages and the words they compare with.

#include <array>
#include <string_view>

namespace phpq::inspect::texts {

// Type words.
inline constexpr std::string_view kNeverType = "never";
inline constexpr std::string_view kAnyTypeWord = "mixed";
// The keywords a bare class name cannot be.
inline constexpr std::array<std::string_view, 14> kTypeKeywords = {
    "int",    "float", "bool",  "string", "array", "callable", "iterable",
    "object", "null",  "false", "true",   "self",  "static",   "parent"};
inline constexpr std::string_view kCompositeTypeChars = "|&?()<>[]{},: ";
// PHP 8 only deprecates a missing or different tentative return type; this
// lies above every 8.x version.
inline constexpr std::string_view kTentativeReturnVersion = "9.0";
// Magic methods compare parameter types from this version on.
inline constexpr std::string_view kMagicParamTypeVersion = "8.0";

// Class hierarchy and signatures.
inline constexpr std::string_view kAbstractMethodNotImplemented = "AbstractMethodNotImplemented";
inline constexpr std::string_view kMethodCompatibility = "MethodCompatibility";
inline constexpr std::string_view kInvalidOverride = "InvalidOverride";
inline constexpr std::string_view kAbstractWord = "abstract";
inline constexpr std::string_view kInterfaceWord = "interface";
inline constexpr std::string_view kOverrideAttribute = "Override";
inline constexpr std::string_view kTentativeReturnAttribute = "ReturnTypeWillChange";
// getIterator of IteratorAggregate may leave its return type out.
inline constexpr std::string_view kReturnExemptMethod = "getIterator";
inline constexpr std::string_view kReturnExemptInterface = "IteratorAggregate";
inline constexpr std::string_view kToStringMethod = "__toString";
// Class, kind word, declaring class-like, method.
inline constexpr std::string_view kAbstractMethodMessage =
    "Class %s contains %s method %s::%s that is not implemented";
// What the missing-methods fix matches of it.
inline constexpr std::string_view kAbstractMethodPrefix = "Class ";
inline constexpr std::string_view kAbstractMethodPhrase = " contains abstract method ";
inline constexpr std::string_view kInterfaceMethodPhrase = " contains interface method ";
// Class-like, method.
inline constexpr std::string_view kInvalidOverrideMessage =
    "%s::%s() has #[\\Override] attribute, but no matching parent method exists";
// The parent's signature is appended.
inline constexpr std::string_view kSignatureLeadIn = "Declaration must be compatible with ";
inline constexpr std::string_view kParameterSeparator = ", ";
inline constexpr std::string_view kVariadicMarker = "...";
inline constexpr std::string_view kDefaultLeadIn = " = ";
inline constexpr std::string_view kDefaultPlaceholder = " = <default>";
inline constexpr std::string_view kReturnLeadIn = ": ";

// Magic methods. Method, expected return type; method; method, signature.
inline constexpr std::string_view kMagicMethodSignature = "MagicMethodSignature";
inline constexpr std::string_view kMagicReturnMessage = "%s() must have return type %s";
inline constexpr std::string_view kMagicNoReturnMessage =
    "Method %s() cannot declare a return type";
inline constexpr std::string_view kMagicSignatureMessage = "Method %s() must have signature %s";

// Generics and array shapes.
inline constexpr std::string_view kArrayShapeKey = "ArrayShapeKey";
inline constexpr std::string_view kGenericBounds = "GenericBounds";
inline constexpr std::string_view kGenericVariance = "GenericVariance";
// Key, shape.
inline constexpr std::string_view kArrayShapeKeyMessage = "Key '%s' does not exist in %s";
// Argument, bound, template, relation word, target.
inline constexpr std::string_view kGenericBoundsMessage =
    "Type %s does not satisfy the bound %s of template %s in %s %s";
inline constexpr std::string_view kRelationExtends = "extends";
inline constexpr std::string_view kRelationImplements = "implements";
inline constexpr std::string_view kRelationUses = "use";

// Properties: readonly, hooks, asymmetric visibility.
inline constexpr std::string_view kReadonlyPropertyDecl = "ReadonlyPropertyDecl";
inline constexpr std::string_view kPropertyHooksOutsideClass = "PropertyHooksOutsideClass";
inline constexpr std::string_view kStaticPropertyWithHooks = "StaticPropertyWithHooks";
inline constexpr std::string_view kReadonlyPropertyWithHook = "ReadonlyPropertyWithHook";
inline constexpr std::string_view kGetHookVisibility = "GetHookVisibility";
inline constexpr std::string_view kInvalidAsymmetricVisibility = "InvalidAsymmetricVisibility";
inline constexpr std::string_view kReadonlyPromotedNoType = "ReadonlyPromotedNoType";
inline constexpr std::string_view kReadonlyPropertyOutsideCtor = "ReadonlyPropertyOutsideCtor";
inline constexpr std::string_view kAsymmetricVisibilityWrite = "AsymmetricVisibilityWrite";
inline constexpr std::string_view kReadonlyWord = "readonly";
inline constexpr std::string_view kStaticWord = "static";
inline constexpr std::string_view kGetHook = "get";
inline constexpr std::string_view kSetHook = "set";
inline constexpr std::array<std::string_view, 3> kVisibilityWords = {"public", "protected",
                                                                     "private"};
// Class, property (each of the declaration texts).
inline constexpr std::string_view kReadonlyNeedsTypeMessage =
    "Readonly property %s::$%s must have type";
inline constexpr std::string_view kStaticReadonlyMessage =
    "Static property %s::$%s cannot be readonly";
inline constexpr std::string_view kReadonlyDefaultMessage =
    "Readonly property %s::$%s cannot have default value";
inline constexpr std::string_view kHooksOutsideClassMessage =
    "Property %s::$%s: only properties of classes may have hooks";
inline constexpr std::string_view kStaticHooksMessage = "Static property %s::$%s cannot have hooks";
inline constexpr std::string_view kReadonlyHookMessage =
    "Hooked property %s::$%s cannot be readonly";
inline constexpr std::string_view kGetHookVisibilityMessage =
    "The get hook of %s::$%s cannot have an explicit visibility";
inline constexpr std::string_view kPrivateSetVisibilityMessage =
    "Private property %s::$%s cannot have a set visibility";
inline constexpr std::string_view kSetVisibilityOrderMessage =
    "The set visibility of %s::$%s must be stricter than its get visibility";
inline constexpr std::string_view kRedundantSetVisibilityMessage =
    "The public set visibility of %s::$%s is redundant";
// Owner, property.
inline constexpr std::string_view kReadonlyWriteMessage =
    "Cannot modify readonly property %s::$%s outside its class's constructor";
// Set visibility, owner, property.
inline constexpr std::string_view kAsymmetricWriteMessage =
    "Cannot modify %s(set) property %s::$%s from this scope";

}  // namespace phpq::inspect::texts
