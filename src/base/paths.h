#pragma once

#include <string>
#include <string_view>

namespace phpq::base {

// Lexical clean of a "/"-separated path: repeated separators, "." and ".."
// segments resolved; ".." above the root is dropped, a trailing "/" too.
// "" gives ".". The file system is never consulted.
std::string CleanPath(std::string_view path);

// The path made absolute against the working directory (unchanged when that
// cannot be had) and cleaned; symbolic links are kept as written. "" gives "".
std::string AbsoluteCleanPath(std::string_view path);

// The key every per-file map uses: AbsoluteCleanPath, computed once per path
// text for the life of the process (the cache is shared by all threads and
// never emptied).
std::string CanonicalPath(std::string_view path);

// A directory and an entry name joined with one "/" (none added when the
// directory ends in one); an empty directory gives the name as it is.
std::string JoinPath(std::string_view dir, std::string_view name);

// The path with its symbolic links resolved (the path itself when that
// fails, for example when it does not exist), then made canonical. "" gives
// "".
std::string ResolvedCanonicalPath(std::string_view path);

}  // namespace phpq::base
