#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace phpq::types {

// Process-wide interning and case folding of names. Interned texts live in
// storage that is never freed, so the views handed out stay valid for the
// life of the process; every operation is safe from any thread.

// The lower-case key of a name. A text with an ASCII capital is lowered once
// (Unicode simple mapping) and the interned lower form is returned on every
// later call. A text without an ASCII capital is returned as it is when
// keep_if_lower is set (a view of the caller's text), otherwise as an
// interned copy shared by every equal text.
std::string_view InternLower(std::string_view text, bool keep_if_lower);

// The text InternLower(text, false) returns, without storing anything: a
// view of text, or of buf when the text had to be lowered. For queries, so
// names only asked about never grow the table. buf is overwritten, so text
// must not be a view of it.
std::string_view LowerView(std::string_view text, std::string& buf);

// The whole text lower-cased as by TextBuilder::WriteLower.
std::string LowerText(std::string_view text);

// One shared copy of these bytes for the life of the process.
std::string_view InternBytes(std::string_view bytes);
std::string_view InternBytes(std::span<const uint8_t> bytes);

// The number of texts stored so far, lowered and interned entries together.
size_t InternedCount();

// Compares a[a_start, a_start+a_count) with b[b_start, b_start+b_count)
// without regard to case; -1, 0 or 1. Ranges are clipped to their texts.
// Never allocates.
int CompareFold(std::string_view a, std::string_view b, size_t a_start, size_t b_start,
                size_t a_count, size_t b_count);
int CompareFoldBytes(std::span<const uint8_t> a, std::string_view b, size_t a_start, size_t b_start,
                     size_t a_count, size_t b_count);

// Texts of one size that CompareFold finds equal: how names that PHP matches
// without regard to case compare. (base::EqualFold is Unicode's folding.)
inline bool EqualsNameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

}  // namespace phpq::types
