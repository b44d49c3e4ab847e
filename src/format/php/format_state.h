#pragma once

// The state through which every PHP printer works while one document is
// formatted: two output streams (formatted PHP code, and the host text
// outside PHP copied unchanged), the indentation, a few mode flags, and one
// CodeRegion per PHP island that says where its code belongs in the host.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/code_region.h"
#include "format/postpass/regions.h"
#include "format/textbuf/pools.h"
#include "format/textbuf/text_buffer.h"

namespace phpq::format::php {

// A span of the joined text that holds code of one language: the post-pass's
// region record, its Kind being the language.
using LanguageSpan = FormatRegion;

// The one clamp of offsets into a text of `length` bytes: [0, length].
inline int64_t ClampOffset(int64_t offset, size_t length) {
  if (offset < 0) return 0;
  const int64_t n = static_cast<int64_t>(length);
  return offset > n ? n : offset;
}

class FormatState {
 public:
  // Takes the two buffers and the span list from the formatter core's pools;
  // they go back on Release or, at the latest, with the state.
  FormatState(std::string_view source, std::string indent_unit, const FormatOptions& options);
  ~FormatState() { Release(); }
  FormatState(const FormatState&) = delete;
  FormatState& operator=(const FormatState&) = delete;

  // The code stream. Printers that render a part on its own swap a scratch
  // buffer in here (ScratchCodeBuffer); a view into a buffer never outlives
  // the next append to it.
  TextBuffer* CodeBuffer = nullptr;
  TextBuffer* HostBuffer = nullptr;
  std::string IndentUnit;
  int64_t IndentLevel = 0;
  int64_t TemplateIndent = 0;
  bool InPhp = false;
  bool InTagMarkup = false;
  bool AfterOpenTag = false;
  const FormatOptions* Options = nullptr;
  const FormatSettings* Settings = nullptr;
  std::string_view Source;  // not owned, never changed
  std::vector<CodeRegion> Regions;
  FormatRegionList* LanguageSpans = nullptr;

  // Puts a longer span list in place of the current one, which is handed
  // back to the caller; Release returns the list in place then.
  std::unique_ptr<FormatRegionList> ReplaceLanguageSpans(std::unique_ptr<FormatRegionList> spans);

  // Returns both buffers (emptied, capacity kept) and the span list to their
  // pools. Nothing else is cleared; the state is not used afterwards. Safe
  // to call twice.
  void Release();

  // IndentUnit repeated IndentLevel times (none at 0 or below).
  std::string Indentation() const;
  // Whether CodeBuffer is the code stream itself, no scratch buffer.
  bool WritesCodeStream() const { return CodeBuffer == code_.get(); }
  void WriteIndentation();

  // Ends a still-open last island at the current length of the code stream,
  // with its net indentation change (and that change as its own line's when
  // negative).
  void CloseLastIsland();
  // At the end of the document: a still-open last island runs to the end of
  // the code stream; its deltas stay.
  void EndOpenIsland();

 private:
  std::unique_ptr<TextBuffer> code_;
  std::unique_ptr<TextBuffer> host_;
  std::unique_ptr<FormatRegionList> spans_;
};

// A new state for one formatting call (the buffers and span list pooled, the
// state itself new each time).
inline FormatState NewFormatState(std::string_view source, std::string indent_unit,
                                  const FormatOptions& options) {
  return FormatState(source, std::move(indent_unit), options);
}

// The three records new regions start from.
CodeRegion NewOpenedIslandRegion();  // opened in front of a statement
CodeRegion NewGapIslandRegion();     // left open by the gap printer
CodeRegion NewClosedIslandRegion();  // opened and closed in one go

// The host text with each region's code put in at its host offset, regions
// in list order; pieces whose offsets fall outside the buffers are skipped.
// With no regions: the host text when there is any, else the code.
// `code_starts`, when given, receives per region where its code begins in
// the result (where it would, for a region whose code is skipped).
std::string SpliceRegions(std::string_view host, std::string_view code,
                          const std::vector<CodeRegion>& regions,
                          std::vector<int64_t>* code_starts = nullptr);
std::string SpliceRegions(const FormatState& state, std::vector<int64_t>* code_starts = nullptr);

// Renders into a pooled scratch buffer swapped in for the state's code
// stream; the stream is put back and the buffer returned on every way out.
class ScratchCodeBuffer {
 public:
  explicit ScratchCodeBuffer(FormatState& state);
  ~ScratchCodeBuffer();
  ScratchCodeBuffer(const ScratchCodeBuffer&) = delete;
  ScratchCodeBuffer& operator=(const ScratchCodeBuffer&) = delete;

  TextBuffer& Buffer() { return *lease_; }
  std::string Text() const { return lease_->String(); }

 private:
  BufferPool::Lease lease_;
  FormatState& state_;
  TextBuffer* saved_;
};

// Sets IndentLevel from the indentation of an output line (its length in
// indentation units) while it lives, and puts the old level back on every
// way out; an empty unit leaves the level as it is. Bodies printed inside an
// expression (closures, anonymous classes) are one level deeper than the
// line the expression stands on.
class LevelFromLineIndent {
 public:
  LevelFromLineIndent(FormatState& state, std::string_view line_indent)
      : state_(state), saved_(state.IndentLevel) {
    if (!state.IndentUnit.empty()) {
      state.IndentLevel = static_cast<int64_t>(line_indent.size() / state.IndentUnit.size());
    }
  }
  ~LevelFromLineIndent() { state_.IndentLevel = saved_; }
  LevelFromLineIndent(const LevelFromLineIndent&) = delete;
  LevelFromLineIndent& operator=(const LevelFromLineIndent&) = delete;

 private:
  FormatState& state_;
  int64_t saved_;
};

}  // namespace phpq::format::php
