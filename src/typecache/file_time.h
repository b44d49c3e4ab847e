#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace phpq::typecache {

// A modification time to the nanosecond; equal times are the same instant.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// RFC 3339 in UTC ("Z"), the fraction to nanoseconds without trailing
// zeros, none when it is zero.
std::string FormatFileTime(FileTime t);

// RFC 3339 with "Z" or a "+hh:mm"/"-hh:mm" offset and an optional fraction
// of up to nine digits; nothing when the text is not such a time.
std::optional<FileTime> ParseFileTime(std::string_view text);

// The modification time of `path` (following links), from st_mtim.
std::optional<FileTime> ModificationTime(const std::string& path);

}  // namespace phpq::typecache
