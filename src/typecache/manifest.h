#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "typecache/file_time.h"

namespace phpq::typecache {

// The format number of the project cache's files.
inline constexpr int64_t kSchemaVersion = 16;

using FileTimes = std::map<std::string, FileTime>;

// The modification times a project's cache was saved against.
struct CacheManifest {
  int64_t schema_version = 0;     // not written when 0
  std::string generator_version;  // not written when empty
  // The PHP language level the files were parsed at; not written when 0.
  int64_t php_level = 0;
  FileTime updated_at{};
  std::optional<FileTimes> files;  // written as null when absent
  FileTimes dirs;                  // not written when empty

  // Stored paths missing from `current` or with another time, then the
  // current paths the manifest lacks.
  std::vector<std::string> ChangedFiles(const FileTimes& current) const;
  // The same paths, each with why it counts as changed.
  std::map<std::string, std::string> ChangeReasons(const FileTimes& current) const;
};

inline constexpr char kReasonRemoved[] = "removed";
inline constexpr char kReasonModified[] = "modified";
inline constexpr char kReasonAdded[] = "added";

// Indented JSON, keys in the record's order, map keys in byte order.
std::string ManifestJson(const CacheManifest& manifest);

// The manifest of `text`, or nothing when it is not valid JSON for the
// record. A missing or null `files` or `dirs` reads as an empty map.
std::optional<CacheManifest> ParseManifestJson(std::string_view text);

}  // namespace phpq::typecache
