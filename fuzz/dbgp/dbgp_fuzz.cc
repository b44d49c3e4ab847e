/*
 * Runs the input through two decoders: first as DBGp packets fed in chunks, with the properties of
 * each parsed message formatted, then as DAP frames whose decoded messages are encoded again. In
 * between, the whole input is parsed as one DBGp message without framing. Results are discarded,
 * so only a crash, hang or sanitizer report shows a failure.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/dbgp_frames.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/value_display.h"

namespace {

using namespace phpq::debugadapter;

void Show(const DbgpProperty& p) {
  (void)FormatValue(p);
  for (const auto& c : p.properties) Show(c);
}

void Handle(const DbgpFrameEvent& event) {
  if (event.kind != DbgpFrameEvent::Kind::kPacket) return;
  auto message = ParseMessage(event.payload);
  if (!message) return;
  if (message->response) {
    for (const auto& p : message->response->properties) Show(p);
  }
  if (message->eval) Show(message->eval->property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks the chunk size, so packets straddle reads.
  size_t chunk = size > 0 ? (data[0] % 64) + 1 : 1;

  DbgpFrameReader reader;
  // A first byte of 130 gives chunks of 3, so 10 bytes arrive as 3, 3, 3 and 1.
  for (size_t i = 0; i < bytes.size() && !reader.failed(); i += chunk) {
    reader.Feed(std::string_view(bytes).substr(i, chunk));
    while (auto event = reader.Next()) Handle(*event);
  }
  if (auto last = reader.Finish()) Handle(*last);
  (void)ParseMessage(bytes);

  MemorySource source(bytes, chunk);
  DapFrameReader dap(source);
  // The cap bounds the work one input can cause.
  for (int frames = 0; frames < 64; ++frames) {
    auto frame = dap.ReadFrame();
    if (!frame || !*frame) break;
    auto message = DecodeDapMessage(**frame);
    if (message) (void)EncodeDapFrame(*message);
  }
  return 0;
}
