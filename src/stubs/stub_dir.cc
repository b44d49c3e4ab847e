/*
 * Finds the stub directory under an installation prefix or beside the running binary, and reads
 * the digest stored in it.
 */
#include "stubs/stub_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "base/text.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string StubDirIn(std::string_view base) {
  return base::CleanPath((fs::path(base) / kStubSubdir).string());
}

std::string StubDirBesideProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  // A binary in /opt/x/bin gives /opt/x/share/phpquenrix/stubs. The link in /proc names the real
  // binary, even when it was started through a symbolic link.
  return StubDirIn((self.parent_path() / "..").string());
}

std::string ReadStubDigest(std::string_view stub_dir) {
  std::ifstream in(fs::path(stub_dir) / kDigestFile, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  // A digest is 64 hex digits; anything longer is not one of ours.
  std::string s = text.str();
  if (s.size() > 256) return {};
  return std::string(base::TrimAsciiSpace(s));
}

}  // namespace phpq::stubs
