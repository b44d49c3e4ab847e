#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"

namespace phpq::lsp {

// A record read from bytes with the reader its handlers use and written
// back: `out` gets the writer's bytes, or the reader's first error returns.
struct RecordCodec {
  std::string_view name;
  std::optional<json::ReadError> (*round_trip)(std::string_view bytes, std::string* out);
};

// Every protocol and parameter record, sorted by name.
const std::vector<RecordCodec>& RecordCodecs();
const RecordCodec* FindRecordCodec(std::string_view name);

}  // namespace phpq::lsp
