// Any bytes as composer.json: the scanner and the cursor classifier must not
// crash, hang or read out of bounds, and every span lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "composer/composer_document.h"
#include "composer/constraint.h"
#include "composer/cursor_context.h"

namespace {

using phpq::composer::TextSpan;

void CheckSpan(const TextSpan& span, size_t size) {
  if (span.Start < 0 || span.End < span.Start || static_cast<size_t>(span.End) > size) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = phpq::composer::ParseComposerDocument(text);
  for (const TextSpan* s : {&doc->Name, &doc->Description, &doc->Type, &doc->License}) {
    CheckSpan(*s, size);
  }
  for (const auto* require : {&doc->Require, &doc->RequireDev}) {
    for (const auto& [name, e] : *require) {
      CheckSpan(e.Name, size);
      CheckSpan(e.Constraint, size);
      if (e.ValueStart > e.ValueEnd || static_cast<size_t>(e.ValueEnd) > size) abort();
      (void)phpq::composer::IsValidConstraint(e.Constraint.Text);
    }
  }
  for (const auto* section : {&doc->Autoload, &doc->AutoloadDev}) {
    for (const auto& [prefix, span] : section->Namespaces) CheckSpan(span, size);
    for (const auto& span : section->Classmap) CheckSpan(span, size);
    for (const auto& span : section->Files) CheckSpan(span, size);
  }
  for (const auto& [name, span] : doc->Scripts) CheckSpan(span, size);
  // A few cursor offsets, chosen by the input so the fuzzer can steer them.
  for (size_t offset : {size_t{0}, size / 2, size, size ? data[0] % (size + 1) : 0}) {
    (void)phpq::composer::ComposerCursorContext(text, static_cast<long>(offset));
  }
  return 0;
}
