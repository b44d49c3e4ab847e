/*
 * Keeps the process-wide table of custom codecs, with encoders found by type and decoders by
 * stream tag. Tags follow the order of registration, so a reader must register its codecs in the
 * writer's order.
 */
#include "binser/codecs.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace phpq::binser {
namespace {

struct Registry {
  std::mutex tag_mu;
  uint8_t next_tag = kFirstCustomTag;
  std::shared_mutex encoder_mu;
  std::unordered_map<std::type_index, EncodeFunc> encoders;
  std::shared_mutex decoder_mu;
  std::map<uint8_t, Decoder> decoders;
};

// Built on first use, so static initializers elsewhere can register codecs.
Registry& Codecs() {
  static Registry registry;
  return registry;
}

}  // namespace

uint8_t RegisterCodecOf(std::type_index type, EncodeFunc encode, DecodeFunc decode) {
  Registry& r = Codecs();
  uint8_t tag;
  {
    std::lock_guard lock(r.tag_mu);
    if (r.next_tag >= kEndCustomTags) {
      std::fprintf(stderr, "binser: more than %d custom codecs registered\n",
                   kEndCustomTags - kFirstCustomTag);
      std::abort();
    }
    tag = r.next_tag++;
  }
  {
    std::unique_lock lock(r.encoder_mu);
    // Registering a type again replaces its encoder, while the decoder under the earlier tag
    // stays.
    r.encoders.insert_or_assign(type, std::move(encode));
  }
  {
    std::unique_lock lock(r.decoder_mu);
    r.decoders.insert_or_assign(tag, Decoder{type, std::move(decode)});
  }
  return tag;
}

const EncodeFunc* EncoderFor(std::type_index type) {
  Registry& r = Codecs();
  std::shared_lock lock(r.encoder_mu);
  auto it = r.encoders.find(type);
  // The pointer is used after the lock is released; this works because later insertions do not
  // move the map's elements.
  return it == r.encoders.end() ? nullptr : &it->second;
}

const Decoder* DecoderFor(uint8_t tag) {
  Registry& r = Codecs();
  std::shared_lock lock(r.decoder_mu);
  auto it = r.decoders.find(tag);
  return it == r.decoders.end() ? nullptr : &it->second;
}

}  // namespace phpq::binser
