#pragma once

#include <string>
#include <string_view>

namespace phpq::composer {

// What the cursor stands in inside composer.json.
enum CursorContextKind : int {
  kCursorNone = 0,
  kCursorTopLevelKey = 1,
  kCursorTopLevelValue = 2,
  kCursorRequireKey = 3,
  kCursorRequireDevKey = 4,
  kCursorRequireValue = 5,
  kCursorRequireDevValue = 6,
  kCursorAutoloadNamespaceKey = 7,
  kCursorAutoloadNamespaceValue = 8,
  kCursorScriptKey = 9,
  kCursorScriptValue = 10,
};

struct CursorContext {
  CursorContextKind Kind = kCursorNone;
  std::string Partial;  // the string typed so far when the cursor is inside one
  std::string Section;  // the top-level key the cursor is under
  std::string Key;      // the key whose value the cursor is in
};

// One frame of the container stack: the key it is the value of.
struct ContainerFrame {
  std::string Key;
  bool IsObject = false;
};

// Classifies the cursor at byte `offset` (clamped to the text) by one scan of
// the text before it; the text may be half typed.
CursorContext ComposerCursorContext(std::string_view text, long offset);

}  // namespace phpq::composer
