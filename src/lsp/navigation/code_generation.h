#pragma once

// Source text of generated methods: getters and setters of a class's
// properties, and empty bodies of the abstract and interface methods a class
// still lacks. Only text comes out; the code actions find the class, indent
// and insertion point. Every type declaration written is one the project's
// language level (major * 10 + minor) accepts, so the methods parse there.
// Pure functions: no state, any thread.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "symbols/pools.h"
#include "symbols/symbol.h"

namespace phpq::lsp::navigation {

// One property offered for accessors.
struct AccessorProperty {
  std::string name;         // without "$"
  std::string type;         // the declared type, else the doc comment's
  std::string native_type;  // the declared type as written; may be empty
  std::string doc_type;     // the doc comment's var type as the type model prints it
  bool read_only = false;
  bool is_static = false;
  symbols::Visibility visibility = symbols::Visibility::kPublic;
};

// One method that still needs a body.
struct MissingMethod {
  std::string name;
  std::string owner;  // the declaring class-like
  std::vector<symbols::ParamInfo> params;
  std::string return_type;
  bool return_type_from_doc = false;  // the return type is a doc comment's
  // The types are written as the target file names them (retargeted from
  // the declaring file's syntax tree), not as full names to qualify.
  bool types_as_written = false;
  bool is_static = false;
  symbols::Visibility visibility = symbols::Visibility::kPublic;
};

// Lower-cased names of the methods the class already has.
using MethodNameSet = std::unordered_set<std::string>;

// Bits of `which`.
inline constexpr int kGenerateGetters = 1;
inline constexpr int kGenerateSetters = 2;

// Per property in order: its getter, then its setter, each when asked for
// and not already there. Static properties get none, read-only ones no
// setter.
std::vector<std::string> GenerateAccessors(const std::vector<AccessorProperty>& properties,
                                           int which, const MethodNameSet& existing,
                                           std::string_view indent, int level);

// first_name -> FirstName, _id -> Id, a__b -> AB.
std::string PascalName(std::string_view name);
// "get" + PascalName; for a boolean type "is" + PascalName, or PascalName
// with its first letter lowered when it already starts with "Is".
std::string GetterName(std::string_view name, std::string_view type);
std::string SetterName(std::string_view name);

// The native declaration of a declared or doc type text at `level`; empty
// when none may be written there.
std::string NativeTypeHintOf(std::string_view type, int level, bool is_return);

using ClassLookup = std::function<symbols::SymbolPtr(std::string_view name)>;
// The members a class-like declares and those its traits bring.
using MemberLookup = std::function<symbols::SymbolList(std::string_view name)>;

// The abstract and interface methods of the class, its parents and its
// interfaces that no concrete method of them (or of their traits)
// implements; empty when the class is not found. Order: first seen.
std::vector<MissingMethod> CollectMissingMethods(std::string_view class_name,
                                                 const ClassLookup& lookup_class,
                                                 const MemberLookup& members);

// One stub per method not among `existing`, in the order given.
std::vector<std::string> RenderMethodStubs(const std::vector<MissingMethod>& methods,
                                           const MethodNameSet& existing, std::string_view indent);
// `qualify` false: the types are already as the target file writes them.
std::string RenderParameterList(const std::vector<symbols::ParamInfo>& params, bool qualify = true);

}  // namespace phpq::lsp::navigation
