// Any bytes as a document for the HTML tag helpers: the walk, the layout of
// every start tag under a mode picked by the first byte, attribute lookup
// and the end-tag searches must not crash, and what they report must lie in
// the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "format/formatconfig/format_blocks.h"
#include "format/html/attributes.h"
#include "format/html/layout.h"
#include "format/html/tag_walk.h"
#include "format/html/tags.h"
#include "format/tplblocks/delimiters.h"

namespace {

using namespace phpq::format;

// Checks the walk's reports as they arrive: each callback tests its offsets against the text, and
// start tags also go through layout and the two tag queries. It keeps only views and references,
// so text and settings must outlive it.
class Visitor : public html::TagWalkVisitor {
 public:
  Visitor(std::string_view text, const FormatSettingsValues& settings)
      : text_(text), settings_(settings) {}

  void Php(int64_t start, int64_t end) override { Within(start, end); }
  // With no end to test, the start is passed twice and only the bound 0 to text size remains.
  void Unclosed(int64_t start) override { Within(start, start); }
  void RawContent(std::string_view, int64_t start, int64_t end) override { Within(start, end); }
  void Tag(int64_t start, int64_t end, int64_t, const html::HtmlToken& t) override {
    Within(start, end);
    if (t.Kind != html::HtmlTokenKind::kStartTag) return;
    // The offset varies the arguments from tag to tag: a tag at 7 passes 3 and true, one at 8
    // passes 0 and false. An empty layout of a start tag counts as a failure.
    if (html::LayoutTagAttributes(static_cast<int64_t>(start % 4), "  ", settings_, t, start % 2)
            .empty()) {
      std::abort();
    }
    (void)html::GetTagAttribute(t.Raw, "class");
    (void)html::IsJavaScriptScriptTag(t.Raw);
  }

 private:
  void Within(int64_t start, int64_t end) {
    const int64_t n = static_cast<int64_t>(text_.size());
    // A negative end is accepted. In a text of 10 bytes (4, -1) and (10, 10) pass, while (4, 3)
    // and (4, 11) abort.
    if (start < 0 || start > n || end > n || (end >= 0 && end < start)) std::abort();
  }

  std::string_view text_;
  const FormatSettingsValues& settings_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const std::string_view> modes = WrapAttributesValues();
  FormatSettingsLease settings = AcquireFormatOptions();
  settings->HtmlWrapAttributes = std::string(modes[data[0] % modes.size()]);
  // One byte drives all three settings: 0x83 is 131, so the length is 31 and templating is on.
  settings->HtmlWrapLineLength = data[0] % 50;
  settings->HtmlTemplating = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tplblocks::ClassifierSet delimiters = tplblocks::SelectBlockClassifier(*settings);
  Visitor visitor(text, *settings);
  html::WalkTags(text, *settings, delimiters, visitor);
  // Since size is one more than the text length, the remainder reaches from 0 up to the end of the
  // text itself, and the divisor is at least 1.
  const int64_t from = static_cast<int64_t>(data[0]) % static_cast<int64_t>(size);
  for (std::string_view name : {"script", "style", ""}) {
    const int64_t at = html::FindClosingTag(text, from, name);
    if (at >= 0 && (at < from || at >= static_cast<int64_t>(text.size()))) std::abort();
  }
  (void)html::SplitAttributeTokens(text, delimiters);
  return 0;
}
