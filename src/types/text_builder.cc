#include "types/text_builder.h"

#include "base/utf8.h"

namespace phpq::types {

using base::AppendRune;
using base::DecodeRune;
using base::LowerRune;

void TextBuilder::WriteLower(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      buf_.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    size_t len;
    const char32_t cp = DecodeRune(text.substr(i), &len);
    AppendRune(buf_, LowerRune(cp));
    i += len;
  }
}

void TextBuilder::WriteInt(int64_t v) {
  char tmp[24];
  size_t n = 0;
  // Work on the unsigned magnitude so INT64_MIN prints correctly.
  uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    tmp[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (v < 0) buf_.push_back('-');
  while (n > 0) buf_.push_back(tmp[--n]);
}

std::unique_ptr<TextBuilder> BuilderPool::Get() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      auto b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  return std::make_unique<TextBuilder>(initial_room_);
}

void BuilderPool::Put(std::unique_ptr<TextBuilder> builder) {
  if (!builder || builder->Cap() > max_room_) return;
  builder->Reset();
  std::lock_guard lock(mu_);
  free_.push_back(std::move(builder));
}

BuilderPool& TextBuilderPool() {
  static BuilderPool* pool = new BuilderPool(kBuilderInitialRoom, kBuilderMaxRoom);
  return *pool;
}

BuilderPool& TextBufferPool() {
  static BuilderPool* pool = new BuilderPool(kBuilderInitialRoom, kBuilderMaxRoom);
  return *pool;
}

}  // namespace phpq::types
