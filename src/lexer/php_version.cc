/*
 * Turns a PHP version text into the number of a known language level: the text is trimmed, split
 * at its first dot and parsed, and the result is returned as it is, clamped within its major, or
 * replaced by the fallback.
 */
#include "lexer/php_version.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "base/text.h"

namespace phpq::lexer {

namespace {

std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first byte that is no digit, so the end check is what rejects "3rc".
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

int LanguageLevel(std::string_view version_text) {
  constexpr int kFallback = kPhp81;
  const std::string_view text = base::TrimAsciiSpace(version_text);
  if (text.empty()) return kFallback;
  const size_t dot = text.find('.');
  const auto major = ParseDecimal(text.substr(0, dot));
  if (!major) return kFallback;
  int minor = 0;
  if (dot != std::string_view::npos) {
    std::string_view rest = text.substr(dot + 1);
    minor = ParseDecimal(rest.substr(0, rest.find('.'))).value_or(0);
  }
  // The bounds are tested first so that major * 10 cannot overflow.
  if (*major > 100 || minor > 100 || *major < 0 || minor < 0) return kFallback;
  const int level = *major * 10 + minor;
  switch (level) {
    case 56:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
      return level;
    default:
      break;
  }
  if (*major == 8 && minor > 5) return kPhp85;
  if (*major == 7 && minor >= 4) return kPhp74;
  return kFallback;
}

}  // namespace phpq::lexer
