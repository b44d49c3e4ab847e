#pragma once

// Document URIs and paths as the editor's client libraries spell them: the
// editor's URI becomes the path a document is keyed by, and back; the
// canonical path (links resolved) decides whether two spellings are one file.

#include <string>
#include <string_view>

namespace phpq::lsp {

inline constexpr std::string_view kFileScheme = "file";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kNetworkPrefix = "\\\\";
inline constexpr std::string_view kVendorDirectory = "vendor";

// The local path of a file URI, percent escapes decoded; a host other than
// the local one gives a network path (\\host/path); /c:/x becomes c:/x. Any
// other text (a plain path, another scheme, a URI that does not parse) comes
// back unchanged. Nothing is cleaned or made absolute.
std::string UriToPath(std::string_view uri);

// The file URI of a path made absolute and cleaned; a network path keeps
// its host. Empty gives empty.
std::string PathToUri(std::string_view path);
std::string NetworkPathToUri(std::string_view path);

// Absolute, symbolic links resolved, cleaned; a file that does not exist yet
// gets its resolved directory. Answered from process-wide caches after the
// first file-system call; empty gives empty.
std::string CanonicalPath(std::string_view path);

// Links resolved and cleaned; else the absolute form cleaned; empty stays
// empty.
std::string ResolvePath(std::string_view path);

// Whether a segment (split at / and \) is the dependency directory, ASCII
// case ignored. Cached per spelling.
bool IsVendorPath(std::string_view path);
bool HasVendorSegment(std::string_view path);

}  // namespace phpq::lsp
