#include "ast/tree_storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace phpq::ast {

void* TreeStorage::AllocateSlow(size_t bytes, size_t align) {
  if (bytes == 0) bytes = 1;
  auto pad = [&] { return (0 - reinterpret_cast<uintptr_t>(cur_)) & (align - 1); };
  if (cur_ == nullptr || left_ < pad() + bytes) {
    // Large requests get a chunk of their own so that the current chunk's
    // rest is not wasted.
    const bool large = bytes + align > kChunkBytes / 4;
    size_t size = large ? bytes + align : std::max(next_chunk_, bytes + align);
    if (!large) next_chunk_ = std::min(kChunkBytes, size * 2);
    // Not zeroed here: Allocate zeroes each request, the pools construct
    // their records in place.
    chunks_.push_back(lexer::BlockPtr<std::byte>(static_cast<std::byte*>(lexer::TakeBlock(size)),
                                                 lexer::BlockReturn<std::byte>{size}));
    if (chunks_.size() == 1) first_is_standard_ = size == kChunkBytes;
    reserved_ += size;
    if (!large || cur_ == nullptr) {
      cur_ = chunks_.back().get();
      left_ = size;
    } else {
      std::byte* own = chunks_.back().get();
      auto addr = reinterpret_cast<uintptr_t>(own);
      return own + ((0 - addr) & (align - 1));
    }
  }
  size_t p = pad();
  std::byte* result = cur_ + p;
  cur_ += p + bytes;
  left_ -= p + bytes;
  return result;
}

void TreeStorage::Rewind() {
  if (chunks_.empty()) return;
  bool keep = first_is_standard_;
  // Nothing to clear: every request is zeroed (or constructed) when handed out.
  lexer::BlockPtr<std::byte> first = std::move(chunks_.front());
  chunks_.clear();
  cur_ = nullptr;
  left_ = 0;
  reserved_ = 0;
  if (!keep) return;
  cur_ = first.get();
  left_ = kChunkBytes;
  reserved_ = kChunkBytes;
  chunks_.push_back(std::move(first));
}

std::string_view TreeStorage::CopyBytes(std::string_view a, std::string_view b) {
  size_t n = a.size() + b.size();
  if (n == 0) return {};
  auto* p = static_cast<char*>(AllocateUninitialized(n, 1));
  if (!a.empty()) std::memcpy(p, a.data(), a.size());
  if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
  return std::string_view(p, n);
}

void FreshArea::StartStorage() {
  current_ = std::make_shared<TreeStorage>(TreeStorage::kFreshFirstChunkBytes);
  storage_ = current_.get();
}

}  // namespace phpq::ast
