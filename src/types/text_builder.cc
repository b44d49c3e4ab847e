/*
 * Appends lower-cased text and decimal numbers to a growing string, and recycles the builders that
 * hold such strings. Builders are reused in two ways: through two process-wide pools, or through a
 * per-thread list of spares that a lease takes from and returns to. Both drop a builder whose room
 * exceeds the limit and empty the ones they keep.
 */
#include "types/text_builder.h"

#include "base/utf8.h"

namespace phpq::types {

using base::AppendRune;
using base::DecodeRune;
using base::LowerRune;

void TextBuilder::WriteLower(std::string_view text) { AppendLower(buf_, text); }

void AppendLower(std::string& buf, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // A run of ASCII is written in place, a byte per step.
    size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > i) {
      const size_t at = buf.size();
      // Growing buf may move its bytes, so out is taken afterwards, and text must not be a view of
      // buf.
      buf.resize(at + (end - i));
      char* out = buf.data() + at;
      for (; i < end; ++i) {
        const char c = text[i];
        *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
      continue;
    }
    size_t len;
    const char32_t cp = DecodeRune(text.substr(i), &len);
    // Appended rather than written in place, since a lower form can differ in size: the three-byte
    // U+212A becomes a one-byte k.
    AppendRune(buf, LowerRune(cp));
    i += len;
  }
}

void TextBuilder::WriteInt(int64_t v) {
  char tmp[24];
  size_t n = 0;
  // Work on the unsigned magnitude so INT64_MIN prints correctly.
  uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // Digits come out last first: -120 stores 0, 2, 1, then is written backwards after the sign.
  // Zero still yields one digit.
  do {
    tmp[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (v < 0) buf_.push_back('-');
  while (n > 0) buf_.push_back(tmp[--n]);
}

BuilderPool::BuilderPool(size_t initial_room, size_t max_room)
    : max_room_(max_room),
      pool_([initial_room] { return std::make_unique<TextBuilder>(initial_room); },
            [max_room](TextBuilder& builder) {
              if (builder.Cap() > max_room) return false;
              builder.Reset();
              return true;
            }) {}

BuilderPool& TextBuilderPool() {
  static BuilderPool* pool = new BuilderPool(kBuilderInitialRoom, kBuilderMaxRoom);
  return *pool;
}

BuilderPool& TextBufferPool() {
  static BuilderPool* pool = new BuilderPool(kBuilderInitialRoom, kBuilderMaxRoom);
  return *pool;
}

namespace {

// Enough for the deepest nesting seen; more spares would only pin memory.
constexpr size_t kMaxLocalSpares = 4;

std::vector<std::unique_ptr<TextBuilder>>& LocalSpares() {
  thread_local std::vector<std::unique_ptr<TextBuilder>> spares;
  return spares;
}

}  // namespace

LocalTextBuffer::LocalTextBuffer() {
  auto& spares = LocalSpares();
  if (spares.empty()) {
    buf_ = std::make_unique<TextBuilder>(kBuilderInitialRoom);
  } else {
    // The moved-from slot is null until popped, so both steps belong together.
    buf_ = std::move(spares.back());
    spares.pop_back();
  }
}

LocalTextBuffer::~LocalTextBuffer() {
  auto& spares = LocalSpares();
  // Returning early leaves the builder in buf_, whose destructor frees it.
  if (buf_->Cap() > kBuilderMaxRoom || spares.size() >= kMaxLocalSpares) return;
  buf_->Reset();
  spares.push_back(std::move(buf_));
}

}  // namespace phpq::types
