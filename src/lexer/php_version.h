#pragma once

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

}  // namespace phpq::lexer
