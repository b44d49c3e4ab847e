#pragma once

// The server's stored `formatting` configuration and the per-root resolved
// record that a formatting request applies. Safe from any thread.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "format/formatconfig/format_settings.h"
#include "format/formatconfig/formatting_config.h"

namespace phpq::format {

// What the configuration says for one project root.
struct ResolvedFormatting {
  std::string line_ending;  // "\n" or "\r\n"
  bool line_ending_set = false;
  std::optional<bool> insert_final_newline;
  std::optional<bool> trim_trailing_whitespace;
  std::optional<HtmlFormatOptions> html;
  std::optional<JsFormatOptions> js;
  std::optional<CssFormatOptions> css;
  // Shared by every request for the root and only read.
  std::shared_ptr<const FormatOptions> layout;
  std::array<bool, 8> align{};  // kAlignKeys order; absent keys are off
};

class FormattingStore {
 public:
  // Stores the section: `eol` "lf"/"crlf" set the line ending, "auto" clears
  // it, other values keep the previous one; present file flags and align
  // keys replace theirs; the blocks, the layout and the folder map are
  // replaced whole.
  void StoreFormattingConfig(const FormattingConfig& section);
  // The global record, with the folder block whose canonical path equals the
  // root's laid over it; cached per root until the next store.
  std::shared_ptr<const ResolvedFormatting> ResolveFormattingSettings(std::string_view root);

  void SetShortOpenTag(bool allowed);
  bool ServerShortOpenTags() const;

 private:
  struct FolderRecord {
    std::shared_ptr<const FormatOptions> layout;
    std::optional<HtmlFormatOptions> html;
    std::optional<JsFormatOptions> js;
    std::optional<CssFormatOptions> css;
    AlignKeyValues align;
  };

  mutable std::shared_mutex mu_;
  std::string line_ending_;
  std::optional<bool> insert_final_newline_;
  std::optional<bool> trim_trailing_whitespace_;
  std::optional<HtmlFormatOptions> html_;
  std::optional<JsFormatOptions> js_;
  std::optional<CssFormatOptions> css_;
  std::shared_ptr<const FormatOptions> layout_;
  AlignKeyValues align_;
  std::map<std::string, FolderRecord> folders_;  // by canonical folder path
  std::map<std::string, std::shared_ptr<const ResolvedFormatting>, std::less<>> resolved_;
  bool short_open_tag_ = false;
};

// Lays the resolved record into the settings: the line ending and the file
// flags when set, each present block, all eight align switches.
FormatSettings& ApplyFormattingSettings(FormatSettings& settings,
                                        const ResolvedFormatting& resolved);

// Absolute, symbolic links resolved (for a missing path: its resolved
// directory plus the base name), cleaned. The key of folder blocks.
std::string CanonicalFolderPath(std::string_view path);

}  // namespace phpq::format
