/*
 * Pairs each listed record type with a function that reads its JSON and writes it back, in a
 * name-sorted table built on first use and searched by name.
 */
#include "lsp/record_table.h"

#include <algorithm>

#include "lsp/params.h"
#include "lsp/records.h"

namespace phpq::lsp {
namespace {

template <class T>
std::optional<json::ReadError> RoundTrip(std::string_view bytes, std::string* out) {
  T record{};
  // On a read error `out` keeps what the caller had in it.
  if (auto err = ReadRecord(bytes, &record)) return err;
  json::Writer w;
  WriteField(w, record);
  *out = w.Take();
  return std::nullopt;
}

#define PHPQ_LSP_TABLE_ENTRY_(Type) RecordCodec{#Type, &RoundTrip<Type>},

std::vector<RecordCodec> BuildTable() {
  std::vector<RecordCodec> table = {PHPQ_LSP_RECORDS(PHPQ_LSP_TABLE_ENTRY_)
                                        PHPQ_LSP_PARAMS(PHPQ_LSP_TABLE_ENTRY_)};
  std::sort(table.begin(), table.end(),
            [](const RecordCodec& a, const RecordCodec& b) { return a.name < b.name; });
  return table;
}

}  // namespace

const std::vector<RecordCodec>& RecordCodecs() {
  // Built once and never changed, so pointers handed out by FindRecordCodec stay valid.
  static const std::vector<RecordCodec> table = BuildTable();
  return table;
}

const RecordCodec* FindRecordCodec(std::string_view name) {
  for (const RecordCodec& codec : RecordCodecs()) {
    if (codec.name == name) return &codec;
  }
  return nullptr;
}

}  // namespace phpq::lsp
