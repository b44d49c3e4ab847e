#pragma once

#include <string_view>

namespace phpq::lexer {

// PHP language levels as the lexer and parser take them: major * 10 + minor.
inline constexpr int kPhp56 = 56;
inline constexpr int kPhp70 = 70;
inline constexpr int kPhp71 = 71;
inline constexpr int kPhp72 = 72;
inline constexpr int kPhp73 = 73;
inline constexpr int kPhp74 = 74;
inline constexpr int kPhp80 = 80;
inline constexpr int kPhp81 = 81;
inline constexpr int kPhp82 = 82;
inline constexpr int kPhp83 = 83;
inline constexpr int kPhp84 = 84;
inline constexpr int kPhp85 = 85;
inline constexpr int kPhpNewest = kPhp85;

// A PHP version text ("8.3", " 8.2 ", "8.3.1", "7") to its level: a minor
// version past the newest of its major goes to that newest one (8.6 is
// 8.5, 7.9 is 7.4); text that names no level the lexer knows is 8.1.
int LanguageLevel(std::string_view version_text);

}  // namespace phpq::lexer
