// Shared by the JavaScript formatter's tests: token dumps and reassembly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/js/js_token.h"

namespace phpq::format::js {

// "Kind'text'" per token, blank runs left out unless `blanks`; a region
// marker is "Region<its text>".
inline std::string Describe(const std::vector<JsToken>& tokens, bool blanks = false) {
  std::string out;
  for (const JsToken& t : tokens) {
    if (!blanks && t.Kind == KindWhitespace) continue;
    if (!out.empty()) out += ' ';
    std::string_view name = JsTokenKindName(t.Kind);
    if (name.starts_with("Kind")) name.remove_prefix(4);
    out += name;
    if (t.Kind == KindRegion) {
      out += '<';
      out += t.RegionText();
      out += '>';
    } else if (t.Kind != KindNewline) {
      out += '\'';
      out += t.Text;
      out += '\'';
    }
  }
  return out;
}

// The texts in order, each region marker standing for its island.
inline std::string Reassemble(const std::vector<JsToken>& tokens) {
  std::string out;
  for (const JsToken& t : tokens) out += t.Kind == KindRegion ? t.RegionText() : t.Text;
  return out;
}

}  // namespace phpq::format::js
