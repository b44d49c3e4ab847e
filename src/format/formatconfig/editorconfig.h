#pragma once

// EditorConfig files of a document: found up the directory tree to a root
// file, parsed through a cache by path, size and modification time, and
// applied to a FormatSettings record as the strongest source.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"

namespace phpq::format {

inline constexpr std::string_view kEditorConfigFileName = ".editorconfig";

// What the matching sections say about one document, each value with its
// set flag. In a section, `unset_mask` records keys set to "unset", which
// clear what earlier sections and files said.
struct EditorConfigSettings {
  std::string IndentStyle;
  bool IndentStyleSet = false;
  int64_t IndentSizeValue = 0;
  bool IndentSizeSet = false;
  bool IndentSizeIsTab = false;
  int64_t TabWidthValue = 0;
  bool TabWidthSet = false;
  std::string EndOfLine;
  bool EndOfLineSet = false;
  bool InsertFinalNewlineValue = false;
  bool InsertFinalNewlineSet = false;
  bool TrimTrailingWhitespaceValue = false;
  bool TrimTrailingWhitespaceSet = false;
  uint8_t unset_mask = 0;

  bool operator==(const EditorConfigSettings&) const = default;
};

struct EditorConfigSection {
  std::string Pattern;  // trimmed, case kept
  EditorConfigSettings Settings;
};

struct EditorConfigFile {
  bool Root = false;
  std::vector<EditorConfigSection> Sections;
};

EditorConfigFile ParseEditorConfig(std::string_view bytes);
// Stores one pair of a section (key and value already lower-cased).
void SetEditorConfigKey(EditorConfigSettings& settings, std::string_view key,
                        std::string_view value);

// Which section of which file applied, in application order.
struct EditorConfigMatch {
  std::string file;
  std::string pattern;
};

// The parsed files by cleaned path. Lookups and stores are under one lock;
// files are read and parsed outside it. Entries are never removed.
class EditorConfigCache {
 public:
  // The parsed file, or null when it cannot be read or is a directory.
  std::shared_ptr<const EditorConfigFile> Load(std::string_view path);
  // EditorConfig files that apply to the document, outermost first.
  std::vector<std::string> FindEditorConfigFiles(std::string_view document_path);
  EditorConfigSettings EditorConfigFor(std::string_view document_path,
                                       std::vector<EditorConfigMatch>* matched = nullptr);
  // How many files were parsed (not served from the cache) so far.
  int64_t ParseCount() const;

 private:
  struct Entry {
    int64_t mtime_ns = 0;
    int64_t size = 0;
    std::shared_ptr<const EditorConfigFile> file;
  };
  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;
  int64_t parses_ = 0;
};

// The process-wide cache the formatting requests share.
EditorConfigCache& SharedEditorConfigCache();

FormatSettings& ApplyEditorConfig(EditorConfigCache& cache, std::string_view document_path,
                                  FormatSettings& settings);

}  // namespace phpq::format
