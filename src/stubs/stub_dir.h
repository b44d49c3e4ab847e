#pragma once

// Where the built-in stubs are: the build writes them to
// BUILD/share/phpquenrix/stubs/<ext>/<ext>.php with a digest of them all
// beside, and they are installed to share/phpquenrix/stubs.

#include <string>
#include <string_view>

namespace phpq::stubs {

// The stub directory below an installation prefix or an editor extension's
// directory. It keeps "/phpquenrix/stubs/", by which stub files are told
// from project files.
inline constexpr std::string_view kStubSubdir = "share/phpquenrix/stubs";
// The generator's SHA-256 of every stub file, in hex, beside the files.
inline constexpr std::string_view kDigestFile = "stubs.digest";

// `base` joined with kStubSubdir, cleaned.
std::string StubDirIn(std::string_view base);

// The stub directory of the running program: <binary dir>/../share/
// phpquenrix/stubs; empty when the program's own path cannot be read.
std::string StubDirBesideProgram();

// The digest the generator wrote into `stub_dir`, trimmed; empty when there
// is none (a hand-written stub directory).
std::string ReadStubDigest(std::string_view stub_dir);

}  // namespace phpq::stubs
