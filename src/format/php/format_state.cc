/*
 * Holds the buffers and bookkeeping of one formatting run and joins host and code by the regions'
 * offsets. The state owns its pooled buffers privately and exposes them through plain pointers,
 * which lets ScratchCodeBuffer redirect the printers' output for a while without touching
 * ownership. Regions are opened with CodeEnd at -1, closed against the length of the code stream,
 * and finally read by SpliceRegions.
 */
#include "format/php/format_state.h"

#include <utility>

#include "format/php/php_texts.h"

namespace phpq::format::php {

FormatState::FormatState(std::string_view source, std::string indent_unit,
                         const FormatOptions& options)
    : IndentUnit(std::move(indent_unit)),
      Options(&options),
      Source(source),
      code_(FormatterCoreBufferPool().Get()),
      host_(FormatterCoreBufferPool().Get()),
      spans_(FormatterSpanListPool().Get()) {
  CodeBuffer = code_.get();
  HostBuffer = host_.get();
  LanguageSpans = spans_.get();
}

std::unique_ptr<FormatRegionList> FormatState::ReplaceLanguageSpans(
    std::unique_ptr<FormatRegionList> spans) {
  std::swap(spans_, spans);
  // The public pointer has to follow the swap, or later spans would go into the list handed back
  // to the caller.
  LanguageSpans = spans_.get();
  return spans;
}

void FormatState::Release() {
  // The pools empty what they keep (length 0, capacity kept).
  if (code_) FormatterCoreBufferPool().Put(std::move(code_));
  if (host_) FormatterCoreBufferPool().Put(std::move(host_));
  if (spans_) FormatterSpanListPool().Put(std::move(spans_));
  CodeBuffer = nullptr;
  HostBuffer = nullptr;
  LanguageSpans = nullptr;
}

std::string FormatState::Indentation() const {
  std::string out;
  // Besides saving work, this keeps a negative level from being cast to a huge size in the reserve
  // below.
  if (IndentLevel <= 0) return out;
  out.reserve(IndentUnit.size() * static_cast<size_t>(IndentLevel));
  for (int64_t i = 0; i < IndentLevel; ++i) out += IndentUnit;
  return out;
}

void FormatState::WriteIndentation() {
  for (int64_t i = 0; i < IndentLevel; ++i) CodeBuffer->Write(IndentUnit);
}

void FormatState::CloseLastIsland() {
  if (Regions.empty() || Regions.back().CodeEnd != -1) return;
  CodeRegion& last = Regions.back();
  // The length is that of whatever CodeBuffer points to, so this must not run while a scratch
  // buffer is swapped in.
  last.CodeEnd = static_cast<int64_t>(CodeBuffer->Len());
  // For an island opened at level 2, a current level of 1 gives -1 for both deltas, while a level
  // of 3 gives a net change of 1 and leaves PreDelta alone.
  last.NetDelta = IndentLevel - last.BaseLevel;
  if (last.NetDelta < 0) last.PreDelta = last.NetDelta;
}

void FormatState::EndOpenIsland() {
  if (Regions.empty() || Regions.back().CodeEnd != -1) return;
  Regions.back().CodeEnd = static_cast<int64_t>(CodeBuffer->Len());
}

CodeRegion NewOpenedIslandRegion() {
  CodeRegion r;
  r.Language = std::string(kPhpLanguage);
  r.CodeEnd = -1;
  r.Opened = true;
  return r;
}

CodeRegion NewGapIslandRegion() {
  CodeRegion r;
  r.Language = std::string(kPhpLanguage);
  r.CodeEnd = -1;
  return r;
}

CodeRegion NewClosedIslandRegion() {
  CodeRegion r;
  r.Language = std::string(kPhpLanguage);
  return r;
}

std::string SpliceRegions(std::string_view host, std::string_view code,
                          const std::vector<CodeRegion>& regions,
                          std::vector<int64_t>* code_starts) {
  if (code_starts != nullptr) code_starts->clear();
  if (regions.empty()) return std::string(host.empty() ? code : host);
  const int64_t host_len = static_cast<int64_t>(host.size());
  const int64_t code_len = static_cast<int64_t>(code.size());
  std::string out;
  out.reserve(host.size() + code.size());
  int64_t cursor = 0;
  for (const CodeRegion& r : regions) {
    // For host abcd and one region at offset 2 with code XY, this copies ab, the code follows with
    // start 2, and the tail after the loop adds cd. Regions sharing an offset copy no host text
    // between them.
    if (cursor < r.HostOffset && r.HostOffset <= host_len) {
      const int64_t from = cursor < 0 ? 0 : cursor;
      out.append(host.substr(static_cast<size_t>(from), static_cast<size_t>(r.HostOffset - from)));
    }
    if (code_starts != nullptr) code_starts->push_back(static_cast<int64_t>(out.size()));
    const int64_t end = r.CodeEnd < 0 ? code_len : r.CodeEnd;
    if (r.CodeStart >= 0 && r.CodeStart < end && end <= code_len) {
      out.append(
          code.substr(static_cast<size_t>(r.CodeStart), static_cast<size_t>(end - r.CodeStart)));
    }
    cursor = r.HostOffset;
  }
  // A cursor outside the host (a region beyond it, or before its start)
  // leaves the rest from the nearest end.
  const int64_t from = ClampOffset(cursor, host.size());
  out.append(host.substr(static_cast<size_t>(from)));
  return out;
}

std::string SpliceRegions(const FormatState& state, std::vector<int64_t>* code_starts) {
  return SpliceRegions(state.HostBuffer->Bytes(), state.CodeBuffer->Bytes(), state.Regions,
                       code_starts);
}

ScratchCodeBuffer::ScratchCodeBuffer(FormatState& state)
    : lease_(FormatterBufferPool().Take()), state_(state), saved_(state.CodeBuffer) {
  // The saved pointer may itself be a scratch buffer, so nested ones must end in reverse order.
  state_.CodeBuffer = lease_.get();
}

// This body runs before the lease member is destroyed, so CodeBuffer never points to a buffer that
// has gone back to the pool.
ScratchCodeBuffer::~ScratchCodeBuffer() { state_.CodeBuffer = saved_; }

}  // namespace phpq::format::php
