/*
 * Turns a cache manifest into indented JSON text and back, and compares its stored file times with
 * a current set. The writer builds the text by hand, piece by piece, so that layout and key order
 * are fixed here; the JSON library only escapes strings and parses. Reading is all or nothing: one
 * value of the wrong type rejects the whole manifest, while a missing or null key leaves its
 * default. The comparison yields a reason for each changed path, and the list of changed files is
 * drawn from those reasons.
 */
#include "typecache/manifest.h"

#include <boost/json.hpp>

#include "typecache/cache_json.h"

namespace phpq::typecache {
namespace {

namespace json = boost::json;

void Indent(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void Quoted(std::string& out, std::string_view text) { out += json::serialize(json::string(text)); }

// `depth` is the level of the line that holds the opening brace: at 1, entries are indented four
// spaces and the closing brace two.
void TimeMap(std::string& out, const FileTimes& times, int depth) {
  if (times.empty()) {
    out += "{}";
    return;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [path, time] : times) {
    if (!first) out.push_back(',');
    first = false;
    Indent(out, depth + 1);
    Quoted(out, path);
    out += ": ";
    Quoted(out, FormatFileTime(time));
  }
  Indent(out, depth);
  out.push_back('}');
}

// On failure `out` may hold the entries read so far, so the caller has to discard it.
bool ReadTimes(const json::value* v, FileTimes& out) {
  out.clear();
  if (v == nullptr || v->is_null()) return true;
  const json::object* o = v->if_object();
  if (o == nullptr) return false;
  for (const auto& [key, value] : *o) {
    const json::string* text = value.if_string();
    if (text == nullptr) return false;
    auto time = ParseFileTime(*text);
    if (!time) return false;
    out.emplace(std::string(key), *time);
  }
  return true;
}

}  // namespace

std::vector<std::string> CacheManifest::ChangedFiles(const FileTimes& current) const {
  const std::map<std::string, std::string> reasons = ChangeReasons(current);
  std::vector<std::string> out;
  // Two passes put added paths last, each group in path order: a added, b modified and c removed
  // give b, c, a.
  for (const auto& [path, reason] : reasons) {
    if (reason != kReasonAdded) out.push_back(path);
  }
  for (const auto& [path, reason] : reasons) {
    if (reason == kReasonAdded) out.push_back(path);
  }
  return out;
}

std::map<std::string, std::string> CacheManifest::ChangeReasons(const FileTimes& current) const {
  // Both lists in path order: one walk over the two side by side.
  static const FileTimes kNone;
  const FileTimes& stored = files ? *files : kNone;
  std::map<std::string, std::string> out;
  auto was = stored.begin();
  auto is = current.begin();
  while (was != stored.end() || is != current.end()) {
    // The end checks come first, so neither iterator is dereferenced past its list. Stored {a:1,
    // b:2} against current {b:3, c:1} gives a removed, b modified, c added.
    if (is == current.end() || (was != stored.end() && was->first < is->first)) {
      out.emplace_hint(out.end(), was->first, kReasonRemoved);
      ++was;
    } else if (was == stored.end() || is->first < was->first) {
      out.emplace_hint(out.end(), is->first, kReasonAdded);
      ++is;
    } else {
      // Any difference counts, so a file put back with an older time is modified too.
      if (was->second != is->second) out.emplace_hint(out.end(), was->first, kReasonModified);
      ++was;
      ++is;
    }
  }
  return out;
}

std::string ManifestJson(const CacheManifest& m) {
  std::string out = "{";
  bool first = true;
  // Each call must be followed by exactly one value, as the comma is written only before the next
  // key.
  auto key = [&](std::string_view k) {
    if (!first) out.push_back(',');
    first = false;
    Indent(out, 1);
    Quoted(out, k);
    out += ": ";
  };
  if (m.schema_version != 0) {
    key("schema_version");
    out += std::to_string(m.schema_version);
  }
  if (!m.generator_version.empty()) {
    key("generator_version");
    Quoted(out, m.generator_version);
  }
  if (m.php_level != 0) {
    key("php_level");
    out += std::to_string(m.php_level);
  }
  key("updated_at");
  Quoted(out, FormatFileTime(m.updated_at));
  key("files");
  if (m.files) {
    TimeMap(out, *m.files, 1);
  } else {
    out += "null";
  }
  if (!m.dirs.empty()) {
    key("dirs");
    TimeMap(out, m.dirs, 1);
  }
  out += "\n}\n";
  return out;
}

std::optional<CacheManifest> ParseManifestJson(std::string_view text) {
  boost::system::error_code ec;
  json::value doc = ParseCacheJson(text, ec);
  const json::object* o = ec ? nullptr : doc.if_object();
  if (o == nullptr) return std::nullopt;
  CacheManifest m;
  if (const json::value* v = o->if_contains("schema_version"); v != nullptr && !v->is_null()) {
    if (!v->is_int64()) return std::nullopt;
    m.schema_version = v->get_int64();
  }
  if (const json::value* v = o->if_contains("generator_version"); v != nullptr && !v->is_null()) {
    if (!v->is_string()) return std::nullopt;
    m.generator_version = std::string(v->get_string());
  }
  if (const json::value* v = o->if_contains("php_level"); v != nullptr && !v->is_null()) {
    if (!v->is_int64()) return std::nullopt;
    m.php_level = v->get_int64();
  }
  if (const json::value* v = o->if_contains("updated_at"); v != nullptr && !v->is_null()) {
    auto time = v->is_string() ? ParseFileTime(v->get_string()) : std::nullopt;
    if (!time) return std::nullopt;
    m.updated_at = *time;
  }
  // Set before reading, so a manifest written with null `files` comes back with an empty map, not
  // an absent one.
  m.files.emplace();
  if (!ReadTimes(o->if_contains("files"), *m.files) || !ReadTimes(o->if_contains("dirs"), m.dirs)) {
    return std::nullopt;
  }
  return m;
}

}  // namespace phpq::typecache
