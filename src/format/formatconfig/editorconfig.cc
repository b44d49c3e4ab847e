/*
 * Finds the EditorConfig files above a document, parses them through a cache, and folds the
 * matching sections into a FormatSettings record. ApplyEditorConfig starts the chain:
 * EditorConfigFor lists the files outermost first, loads each one and overlays its matching
 * sections in file order, so nearer files and later sections win. A section records "unset" as a
 * bit in unset_mask, because it must erase an outer value, while a missing key must leave it
 * alone. The cache map and parse counter are shared between threads under one mutex, which is not
 * held while a file is read and parsed.
 */
#include "format/formatconfig/editorconfig.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "format/formatconfig/glob.h"

namespace phpq::format {

namespace {

// Overlay visits these by shifting a bit from 1 up to kTrimBit, so the values must stay
// consecutive powers of two with kTrimBit the highest.
enum UnsetBit : uint8_t {
  kIndentStyleBit = 1,
  kIndentSizeBit = 2,
  kTabWidthBit = 4,
  kEndOfLineBit = 8,
  kFinalNewlineBit = 16,
  kTrimBit = 32,
};

// A decimal number above 0, or 0 when the text is not one.
int64_t PositiveNumber(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "4px" counts as no number, as does a value too large for
  // int64_t.
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return 0;
  return v;
}

void ClearKey(EditorConfigSettings& s, uint8_t bit) {
  switch (bit) {
    case kIndentStyleBit:
      s.IndentStyleSet = false;
      s.IndentStyle.clear();
      break;
    case kIndentSizeBit:
      s.IndentSizeSet = s.IndentSizeIsTab = false;
      s.IndentSizeValue = 0;
      break;
    case kTabWidthBit:
      s.TabWidthSet = false;
      s.TabWidthValue = 0;
      break;
    case kEndOfLineBit:
      s.EndOfLineSet = false;
      s.EndOfLine.clear();
      break;
    case kFinalNewlineBit:
      s.InsertFinalNewlineSet = s.InsertFinalNewlineValue = false;
      break;
    case kTrimBit:
      s.TrimTrailingWhitespaceSet = s.TrimTrailingWhitespaceValue = false;
      break;
  }
}

uint8_t BitOf(std::string_view key) {
  if (key == "indent_style") return kIndentStyleBit;
  if (key == "indent_size") return kIndentSizeBit;
  if (key == "tab_width") return kTabWidthBit;
  if (key == "end_of_line") return kEndOfLineBit;
  if (key == "insert_final_newline") return kFinalNewlineBit;
  if (key == "trim_trailing_whitespace") return kTrimBit;
  return 0;
}

}  // namespace

void SetEditorConfigKey(EditorConfigSettings& s, std::string_view key, std::string_view value) {
  const uint8_t bit = BitOf(key);
  if (bit == 0) return;
  // Clearing the value here, and the bit at the end when a value is accepted, means the last valid
  // line for a key decides and a key is never both set and unset in one section.
  if (value == "unset") {
    ClearKey(s, bit);
    s.unset_mask |= bit;
    return;
  }
  switch (bit) {
    case kTabWidthBit:
      if (int64_t n = PositiveNumber(value)) {
        s.TabWidthValue = n;
        s.TabWidthSet = true;
      } else {
        // A value that is not accepted returns before the mask is changed, so an earlier line for
        // the same key stays in force.
        return;
      }
      break;
    case kEndOfLineBit:
      if (value != "lf" && value != "crlf") return;
      s.EndOfLine = std::string(value);
      s.EndOfLineSet = true;
      break;
    case kIndentSizeBit:
      if (value == "tab") {
        s.IndentSizeSet = s.IndentSizeIsTab = true;
        s.IndentSizeValue = 0;
      } else if (int64_t n = PositiveNumber(value)) {
        s.IndentSizeValue = n;
        s.IndentSizeSet = true;
        s.IndentSizeIsTab = false;
      } else {
        return;
      }
      break;
    case kIndentStyleBit:
      // Any text is stored, and it replaces an outer style, but ApplyEditorConfig acts only on
      // "tab" and "space".
      s.IndentStyle = std::string(value);
      s.IndentStyleSet = true;
      break;
    case kFinalNewlineBit:
      s.InsertFinalNewlineSet = true;
      s.InsertFinalNewlineValue = value == "true";
      break;
    case kTrimBit:
      s.TrimTrailingWhitespaceSet = true;
      s.TrimTrailingWhitespaceValue = value == "true";
      break;
  }
  s.unset_mask &= static_cast<uint8_t>(~bit);
}

EditorConfigFile ParseEditorConfig(std::string_view bytes) {
  EditorConfigFile file;
  EditorConfigSection* section = nullptr;
  size_t start = 0;
  // With "<=", text that is empty or ends in a line feed yields one last empty line, which is
  // skipped; start then moves past the size and the loop ends.
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    // CR LF pairs count as one line feed; a lone CR is trimmed as white space.
    line = base::TrimAsciiSpace(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      file.Sections.push_back(EditorConfigSection{
          std::string(base::TrimAsciiSpace(line.substr(1, line.size() - 2))), {}});
      // The pointer is valid only until the next push_back, which may move the sections; it is
      // renewed right after each one.
      section = &file.Sections.back();
      continue;
    }
    // The first "=" splits the line and nothing behind the value is stripped: "indent_size = 4 ;
    // x" has the value "4 ; x", which is then rejected as a number.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = base::AsciiLowerText(base::TrimAsciiSpace(line.substr(0, eq)));
    const std::string value = base::AsciiLowerText(base::TrimAsciiSpace(line.substr(eq + 1)));
    if (key.empty() || value.empty()) continue;
    // Ahead of the first section only "root = true" has an effect; other keys there are ignored.
    if (section == nullptr) {
      if (key == "root" && value == "true") file.Root = true;
      continue;
    }
    SetEditorConfigKey(section->Settings, key, value);
  }
  return file;
}

std::shared_ptr<const EditorConfigFile> EditorConfigCache::Load(std::string_view raw_path) {
  const std::string path = base::CleanPath(raw_path);
  struct stat st;
  // The time and size are taken before reading, so a file that changes afterwards differs from its
  // entry on the next call and is parsed again.
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t size = static_cast<int64_t>(st.st_size);
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.size == size && it->second.mtime_ns == mtime) {
      return it->second.file;
    }
  }
  // Threads that miss at the same moment may each parse the file. The last one's entry stays, and
  // the others keep their own result alive through the shared pointer.
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return nullptr;
  auto file = std::make_shared<const EditorConfigFile>(ParseEditorConfig(bytes.str()));
  std::lock_guard lock(mu_);
  ++parses_;
  entries_[path] = Entry{mtime, size, file};
  return file;
}

std::vector<std::string> EditorConfigCache::FindEditorConfigFiles(std::string_view document) {
  std::vector<std::string> files;
  std::string dir = base::AbsoluteCleanPath(document);
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return files;
  // Keeps the "/" of the root directory: "/a.php" gives "/", while "/p/a.php" gives "/p".
  dir.resize(slash == 0 ? 1 : slash);
  while (true) {
    const std::string candidate = base::CleanPath(dir + "/" + std::string(kEditorConfigFileName));
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      files.push_back(candidate);
      auto parsed = Load(candidate);
      // The root file itself is already in the list; only the directories above it are left out.
      if (parsed != nullptr && parsed->Root) break;
    }
    if (dir == "/") break;
    const size_t up = dir.rfind('/');
    dir.resize(up == 0 ? 1 : up);
  }
  // The walk collects the nearest file first. Reversing puts the outermost first, as
  // EditorConfigFor needs for nearer files to overwrite it.
  return {files.rbegin(), files.rend()};
}

namespace {

// The document path relative to the directory of the EditorConfig file, or
// empty when it does not lie below it.
std::string RelativeTo(const std::string& config_file, const std::string& document) {
  const size_t slash = config_file.rfind('/');
  // With the slash kept, "/p/" is no prefix of "/pq/x.css", so a sibling directory with a longer
  // name does not match.
  const std::string dir = config_file.substr(0, slash + 1);  // keeps the "/"
  if (document.size() <= dir.size() || document.compare(0, dir.size(), dir) != 0) return {};
  return document.substr(dir.size());
}

// Keys that the section neither sets nor unsets keep what earlier sections gave them.
void Overlay(EditorConfigSettings& out, const EditorConfigSettings& s) {
  for (uint8_t bit = 1; bit <= kTrimBit; bit <<= 1) {
    if (s.unset_mask & bit) ClearKey(out, bit);
  }
  if (s.IndentStyleSet) {
    out.IndentStyle = s.IndentStyle;
    out.IndentStyleSet = true;
  }
  if (s.IndentSizeSet) {
    out.IndentSizeValue = s.IndentSizeValue;
    out.IndentSizeSet = true;
    // Copied along with the number, so an inner "indent_size = 2" also cancels an outer
    // "indent_size = tab".
    out.IndentSizeIsTab = s.IndentSizeIsTab;
  }
  if (s.TabWidthSet) {
    out.TabWidthValue = s.TabWidthValue;
    out.TabWidthSet = true;
  }
  if (s.EndOfLineSet) {
    out.EndOfLine = s.EndOfLine;
    out.EndOfLineSet = true;
  }
  if (s.InsertFinalNewlineSet) {
    out.InsertFinalNewlineValue = s.InsertFinalNewlineValue;
    out.InsertFinalNewlineSet = true;
  }
  if (s.TrimTrailingWhitespaceSet) {
    out.TrimTrailingWhitespaceValue = s.TrimTrailingWhitespaceValue;
    out.TrimTrailingWhitespaceSet = true;
  }
}

}  // namespace

EditorConfigSettings EditorConfigCache::EditorConfigFor(std::string_view document_path,
                                                        std::vector<EditorConfigMatch>* matched) {
  EditorConfigSettings out;
  const std::string document = base::AbsoluteCleanPath(document_path);
  for (const std::string& path : FindEditorConfigFiles(document)) {
    auto file = Load(path);
    if (file == nullptr) continue;
    const std::string relative = RelativeTo(path, document);
    if (relative.empty()) continue;
    for (const EditorConfigSection& section : file->Sections) {
      if (!GlobMatches(section.Pattern, relative)) continue;
      Overlay(out, section.Settings);
      // Matches are listed in the order they were applied, so for a key set by several the last
      // one listed wins.
      if (matched != nullptr) matched->push_back({path, section.Pattern});
    }
  }
  out.unset_mask = 0;
  return out;
}

int64_t EditorConfigCache::ParseCount() const {
  std::lock_guard lock(mu_);
  return parses_;
}

EditorConfigCache& SharedEditorConfigCache() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed
  // at exit.
  static auto* cache = new EditorConfigCache();
  return *cache;
}

FormatSettings& ApplyEditorConfig(EditorConfigCache& cache, std::string_view document_path,
                                  FormatSettings& s) {
  const EditorConfigSettings ec = cache.EditorConfigFor(document_path);
  if (ec.IndentStyleSet) {
    if (ec.IndentStyle == "tab") {
      s.InsertSpaces = false;
    } else if (ec.IndentStyle == "space") {
      s.InsertSpaces = true;
    }
  }
  if (ec.TabWidthSet && ec.TabWidthValue > 0) {
    s.TabWidth = ec.TabWidthValue;
    // Needs InsertSpaces already settled by the style above. With spaces, "tab_width = 8" and no
    // indent_size, both widths become 8; with tabs, IndentSize stays as it was.
    if (!ec.IndentSizeSet && s.InsertSpaces) s.IndentSize = ec.TabWidthValue;
  }
  if (ec.IndentSizeSet) {
    if (ec.IndentSizeIsTab) {
      if (ec.TabWidthSet && ec.TabWidthValue > 0) s.IndentSize = ec.TabWidthValue;
    } else if (ec.IndentSizeValue > 0) {
      s.IndentSize = ec.IndentSizeValue;
      // An indent size given alone sets the tab width too: "indent_size = 2" makes both 2.
      if (!ec.TabWidthSet) s.TabWidth = ec.IndentSizeValue;
    }
  }
  if (ec.EndOfLineSet) {
    if (ec.EndOfLine == "lf") s.LineEnding = "\n";
    if (ec.EndOfLine == "crlf") s.LineEnding = "\r\n";
  }
  if (ec.InsertFinalNewlineSet) s.InsertFinalNewline = ec.InsertFinalNewlineValue;
  if (ec.TrimTrailingWhitespaceSet) s.TrimTrailingWhitespace = ec.TrimTrailingWhitespaceValue;
  // From here on, values left by weaker layers are repaired as well, even when no EditorConfig
  // file matched.
  if (s.IndentSize <= 0) s.IndentSize = DefaultFormatSettings().IndentSize;
  if (s.TabWidth <= 0) s.TabWidth = s.IndentSize > 0 ? s.IndentSize : 4;
  // An empty line ending is left empty; anything else but CR LF becomes a line feed.
  if (!s.LineEnding.empty() && s.LineEnding != "\r\n") s.LineEnding = "\n";
  return s;
}

}  // namespace phpq::format
