/*
 * Tells what a cursor in composer.json stands in, from the text before it alone. ScanBefore runs a
 * small state machine over that text and returns the stack of open containers, the last key and
 * whether a key or a value comes next. ComposerCursorContext maps this state to a kind, leaving
 * positions below the top level to SectionKind. For {"require":{"php":"^8 the result is
 * kCursorRequireValue with Key php and Partial ^8.
 */
#include "composer/cursor_context.h"

#include <vector>

#include "composer/composer_document.h"

namespace phpq::composer {
namespace {

struct ScanState {
  std::vector<ContainerFrame> frames;
  bool in_string = false;
  size_t last_quote = 0;
  bool expect_key = true;
  // Waits for the container it names, while current_key stays until the next key closes.
  std::string pending_key;
  std::string current_key;
};

ScanState ScanBefore(std::string_view text) {
  ScanState s;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (s.in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        s.in_string = false;
        // expect_key stays true until the colon, so a string that closes now is a key; a value
        // string comes after the colon and is left alone.
        if (!s.frames.empty() && s.frames.back().IsObject && s.expect_key) {
          s.pending_key = DecodeStringBody(text.substr(s.last_quote + 1, i - s.last_quote - 1));
          s.current_key = s.pending_key;
        }
      }
      continue;
    }
    switch (c) {
      case '"':
        s.in_string = true;
        s.last_quote = i;
        break;
      case ',':
        if (!s.frames.empty() && s.frames.back().IsObject) s.expect_key = true;
        break;
      case ':':
        s.expect_key = false;
        break;
      case '{':
      case '[':
        s.frames.push_back({std::move(s.pending_key), c == '{'});
        // Elements of an array have no key, so the name must not carry over to a container nested
        // in it.
        s.pending_key.clear();
        s.expect_key = c == '{';
        break;
      case '}':
      case ']':
        if (!s.frames.empty()) s.frames.pop_back();
        s.expect_key = !s.frames.empty() && s.frames.back().IsObject;
        break;
      default:
        break;
    }
  }
  return s;
}

CursorContextKind SectionKind(const ScanState& s, const std::string& section) {
  bool key = s.expect_key;
  if (section == "require") return key ? kCursorRequireKey : kCursorRequireValue;
  if (section == "require-dev") return key ? kCursorRequireDevKey : kCursorRequireDevValue;
  if (section == "scripts") return key ? kCursorScriptKey : kCursorScriptValue;
  // frames[0] is the root, frames[1] the section and frames[2] the object inside it, so the size
  // is tested before the index.
  if ((section == "autoload" || section == "autoload-dev") && s.frames.size() >= 3 &&
      (s.frames[2].Key == "psr-4" || s.frames[2].Key == "psr-0")) {
    return key ? kCursorAutoloadNamespaceKey : kCursorAutoloadNamespaceValue;
  }
  return kCursorNone;
}

}  // namespace

CursorContext ComposerCursorContext(std::string_view text, long offset) {
  if (offset < 0) offset = 0;
  if (static_cast<size_t>(offset) > text.size()) offset = static_cast<long>(text.size());
  ScanState s = ScanBefore(text.substr(0, offset));

  CursorContext out;
  if (s.frames.empty()) return out;
  std::string partial;
  if (s.in_string) partial = std::string(text.substr(s.last_quote + 1, offset - s.last_quote - 1));

  if (s.frames.size() == 1) {
    out.Partial = std::move(partial);
    if (s.expect_key) {
      out.Kind = kCursorTopLevelKey;
    } else {
      out.Kind = kCursorTopLevelValue;
      out.Key = s.current_key;
    }
    return out;
  }
  out.Section = s.frames[1].Key;
  out.Partial = std::move(partial);
  out.Kind = SectionKind(s, out.Section);
  // At a key position current_key still holds the previous key, so it is not reported.
  if (out.Kind != kCursorNone && !s.expect_key) out.Key = s.current_key;
  return out;
}

}  // namespace phpq::composer
