/*
 * Keeps one global formatting record plus records for configured folders, and hands out a merged
 * record for a project root. Storing converts the section first, then updates the members under
 * the exclusive lock and drops the merged records, which resolving rebuilds on demand. Folder keys
 * and roots pass through the same canonicalisation, so a link and its target meet at one key.
 * Applying copies a merged record into a request's settings without using the store or its lock.
 */
#include "format/formatconfig/formatting_store.h"

#include <mutex>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "format/formatconfig/format_blocks.h"

namespace phpq::format {

// For a missing "/link/new" where "/link" points at "/real", the first resolve changes nothing,
// the second turns the directory into "/real", and the result is "/real/new". An empty path stays
// empty.
std::string CanonicalFolderPath(std::string_view path) {
  if (path.empty()) return {};
  const std::string absolute = base::AbsoluteCleanPath(path);
  const std::string resolved = base::ResolvedCanonicalPath(absolute);
  if (resolved != absolute) return resolved;
  // Nothing resolved: the path may not exist; resolve its directory.
  const size_t slash = absolute.rfind('/');
  if (slash == std::string::npos || slash == 0) return absolute;
  const std::string dir = base::ResolvedCanonicalPath(absolute.substr(0, slash));
  return base::CleanPath(dir + absolute.substr(slash));
}

void FormattingStore::StoreFormattingConfig(const FormattingConfig& section) {
  std::map<std::string, FolderRecord> folders;
  for (const auto& [path, block] : section.formattingByWorkspaceFolder) {
    FolderRecord r;
    // Set even for an empty block, so a matching folder hides the global layout completely.
    r.layout = std::make_shared<const FormatOptions>(ToFormatterLayout(block.layout));
    r.html = block.html;
    r.js = block.js;
    r.css = block.css;
    r.align = block.align;
    // Two spellings of one folder share a key; the map is walked in path order, so the later
    // spelling wins.
    folders[CanonicalFolderPath(path)] = std::move(r);
  }
  std::shared_ptr<const FormatOptions> layout;
  if (section.layout && section.layout->HasAnyKey()) {
    layout = std::make_shared<const FormatOptions>(ToFormatterLayout(*section.layout));
  }

  // Path resolving and conversion are finished here, so readers wait just for the assignments and
  // see no half-stored section.
  std::unique_lock lock(mu_);
  if (section.eol) {
    const std::string eol = base::AsciiLowerText(base::TrimAsciiSpace(*section.eol));
    if (eol == "lf") {
      line_ending_ = "\n";
    } else if (eol == "crlf") {
      line_ending_ = "\r\n";
    } else if (eol == "auto") {
      line_ending_.clear();
    }
  }
  if (section.insertFinalNewline) insert_final_newline_ = section.insertFinalNewline;
  if (section.trimTrailingWhitespace) trim_trailing_whitespace_ = section.trimTrailingWhitespace;
  // After a store these three are present even if the section omits them: defaults then replace
  // the earlier values.
  html_ = section.html.value_or(HtmlFormatOptions{});
  js_ = section.js.value_or(JsFormatOptions{});
  css_ = section.css.value_or(CssFormatOptions{});
  for (size_t i = 0; i < align_.size(); ++i) {
    if (section.align[i]) align_[i] = section.align[i];
  }
  layout_ = std::move(layout);
  folders_ = std::move(folders);
  // Merged records hold copies of the old values; requests still using one keep it alive through
  // their pointer.
  resolved_.clear();
}

std::shared_ptr<const ResolvedFormatting> FormattingStore::ResolveFormattingSettings(
    std::string_view root) {
  {
    std::shared_lock lock(mu_);
    auto it = resolved_.find(root);
    if (it != resolved_.end()) return it->second;
  }
  // Resolved with no lock held, as it may touch the file system. Threads that miss together each
  // build a record, and the last one stays cached.
  const std::string canonical = CanonicalFolderPath(root);
  auto r = std::make_shared<ResolvedFormatting>();
  std::unique_lock lock(mu_);
  r->line_ending = line_ending_;
  r->line_ending_set = !line_ending_.empty();
  r->insert_final_newline = insert_final_newline_;
  r->trim_trailing_whitespace = trim_trailing_whitespace_;
  r->html = html_;
  r->js = js_;
  r->css = css_;
  r->layout = layout_;
  AlignKeyValues align = align_;
  // Exact match: a root below a configured folder does not get that folder's block.
  auto folder = folders_.find(canonical);
  if (folder != folders_.end()) {
    const FolderRecord& f = folder->second;
    if (f.html) r->html = f.html;
    if (f.js) r->js = f.js;
    if (f.css) r->css = f.css;
    // Unlike the blocks above, layout and align are replaced whole: an align key on globally but
    // absent in the folder ends up off.
    r->layout = f.layout;
    align = f.align;
  }
  for (size_t i = 0; i < align.size(); ++i) r->align[i] = align[i].value_or(false);
  std::shared_ptr<const ResolvedFormatting> out = std::move(r);
  // Keyed by the root as passed, matching the lookup above that runs before canonicalisation.
  resolved_[std::string(root)] = out;
  return out;
}

void FormattingStore::SetShortOpenTag(bool allowed) {
  std::unique_lock lock(mu_);
  short_open_tag_ = allowed;
}

bool FormattingStore::ServerShortOpenTags() const {
  std::shared_lock lock(mu_);
  return short_open_tag_;
}

FormatSettings& ApplyFormattingSettings(FormatSettings& s, const ResolvedFormatting& r) {
  if (r.line_ending_set) s.LineEnding = r.line_ending;
  if (r.insert_final_newline) s.InsertFinalNewline = *r.insert_final_newline;
  if (r.trim_trailing_whitespace) s.TrimTrailingWhitespace = *r.trim_trailing_whitespace;
  if (r.html) ApplyHtmlFormatOptions(s, *r.html);
  if (r.js) ApplyJsFormatOptions(s, *r.js);
  if (r.css) ApplyCssFormatOptions(s, *r.css);
  // Pointers into s, paired by index with r.align, so both must keep the same key order.
  auto switches = AlignSwitches(s);
  for (size_t i = 0; i < switches.size(); ++i) *switches[i] = r.align[i];
  return s;
}

}  // namespace phpq::format
