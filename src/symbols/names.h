#pragma once

// Fixed texts of symbol keys. Cache files, the stub store and every lookup
// depend on them, so each exists once, here.

#include <string_view>

namespace phpq::symbols {

// Between an owner and a method, class constant or enum case name:
// "App\User::save".
inline constexpr std::string_view kMemberSeparator = "::";
// Between an owner and a property name (written without its "$"):
// "App\User::$email". Key normalisation lower-cases the owner and the first
// two bytes of this separator and keeps the property name's case.
inline constexpr std::string_view kPropertySeparator = "::$";
// Between the declaring class-like and a type-alias marker.
inline constexpr std::string_view kScopeSeparator = "::";
inline constexpr std::string_view kTypeAliasMarker = "@typealias:";

// Printed for kinds that have no text of their own.
inline constexpr std::string_view kUnknownKindText = "unknown";

// Where the built-in stubs live: the stub store names its own files
// "@stubs/<extension>/<file>.php"; copies kept in a cache directory of the
// program contain "/phpquenrix/" and that prefix; installed stub sources lie
// under ".../phpquenrix/stubs/".
inline constexpr std::string_view kStubRoot = "@stubs";
inline constexpr std::string_view kStubPrefix = "@stubs/";
inline constexpr std::string_view kStubDirFragment = "/phpquenrix/";
inline constexpr std::string_view kStubSourceFragment = "/phpquenrix/stubs/";

// A deprecation detail that begins with one of these words only restates
// the deprecation and is not shown after the version.
inline constexpr std::string_view kDetailMarkerSince = "since";
inline constexpr std::string_view kDetailMarkerDeprecated = "deprecated";
// Between a deprecation version and its detail: "8.1: use bar() instead".
inline constexpr std::string_view kDeprecationJoin = ": ";

}  // namespace phpq::symbols
