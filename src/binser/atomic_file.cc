/*
 * Writes a file through a temporary sibling and renames it over the target once it is complete.
 * CreateAtomicFile makes the directories and the temporary file, writes and copies fill it at the
 * descriptor's own offset, and Close or Abort ends it. One mutex guards the closed flag and the
 * writing, so a write either finishes before the file is closed or fails.
 */
#include "binser/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace phpq::binser {
namespace {

namespace fs = std::filesystem;

base::Error SystemError(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(std::strerror(err));
  return base::Error(std::move(text),
                     err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
}

// The trailing slash that normalizing can leave is dropped, but a lone "/" stays. "/a/b/../c.bin"
// gives "/a", and a bare "c.bin" gives ".".
std::string DirectoryOf(std::string_view target) {
  fs::path dir = fs::path(target).parent_path().lexically_normal();
  std::string text = dir.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "." : text;
}

// Creates `dir` and every missing parent with 0755 (less the umask).
Status MkdirAll(const std::string& dir) {
  // Collected from the deepest directory upwards and created in reverse. If only "/a" exists,
  // "/a/b/c" lists "/a/b/c" and then "/a/b", and "/a/b" is made first.
  std::vector<std::string> missing;
  fs::path p(dir);
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    missing.push_back(p.string());
    fs::path parent = p.parent_path();
    // The root is its own parent, so without this stop the loop would not end.
    if (parent == p) break;
    p = parent;
  }
  if (!p.empty() && fs::exists(p, ec) && !fs::is_directory(p, ec)) {
    return SystemError("mkdirall", dir, ENOTDIR);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the directory between the check and this call, so EEXIST is
    // accepted; the check after the loop still requires a directory.
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
      return SystemError("mkdirall", dir, errno);
    }
  }
  if (!fs::is_directory(dir, ec)) return SystemError("mkdirall", dir, ENOTDIR);
  return std::nullopt;
}

}  // namespace

AtomicFile::AtomicFile(int fd, std::string temp_path, std::string target_path)
    : fd_(fd), temp_path_(std::move(temp_path)), target_path_(std::move(target_path)) {}

AtomicFile::~AtomicFile() { (void)Abort(); }

// Testing and setting the flag under one lock lets a single caller win, so the descriptor is
// closed once. The lock also waits for a write in progress.
bool AtomicFile::MarkClosed() {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  closed_ = true;
  return true;
}

base::Result<size_t> AtomicFile::WriteLocked(std::span<const uint8_t> bytes,
                                             const char* closed_text) {
  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(closed_text);
  size_t done = 0;
  // write may take fewer bytes than given, so the rest is offered again. On an error the bytes
  // already taken stay in the temporary file.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(SystemError("write", temp_path_, errno));
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

base::Result<size_t> AtomicFile::Write(std::span<const uint8_t> bytes) {
  return WriteLocked(bytes, "atomic file: write after close");
}

base::Result<size_t> AtomicFile::WriteString(std::string_view text) {
  return WriteLocked({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                     "atomic file: write of a text after close");
}

Status AtomicFile::CopyFrom(int fd, uint64_t at, uint64_t size) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return base::Error("atomic file: copy after close");
    while (size > 0) {
      // Passing the offset by pointer leaves the source descriptor's own position alone, while the
      // null for fd_ makes the copy land at, and advance, the position that Write uses.
      loff_t from = static_cast<loff_t>(at);
      const ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, size, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Across file systems, or where the kernel cannot: the bytes are
        // read and written instead.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        return SystemError("copy into", temp_path_, errno);
      }
      // Zero means the source ended before `size` bytes were copied, which would otherwise loop
      // forever.
      if (n == 0) return SystemError("copy into", temp_path_, EIO);
      at += static_cast<uint64_t>(n);
      size -= static_cast<uint64_t>(n);
    }
  }
  if (size == 0) return std::nullopt;
  // The lock is released by now because CopyByReading calls Write, which takes the same
  // non-recursive mutex. `at` and `size` already exclude what the kernel copied, so the fallback
  // starts where it stopped.
  return CopyByReading(*this, fd, at, size);
}

Status AtomicFile::CutTo(uint64_t size) {
  std::lock_guard lock(mu_);
  if (closed_) return base::Error("atomic file: cut after close");
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    return SystemError("truncate", temp_path_, errno);
  }
  // ftruncate does not move the file position. Without the seek, the next write would land at the
  // old position and leave a gap of zeros.
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    return SystemError("seek in", temp_path_, errno);
  }
  return std::nullopt;
}

Status AtomicFile::Close() {
  if (!MarkClosed()) return std::nullopt;
  // Closing comes before the rename because close can report a failed write, and the target must
  // not be replaced then. errno is saved first, as unlink may change it.
  if (::close(fd_) != 0) {
    int err = errno;
    ::unlink(temp_path_.c_str());
    return SystemError("close", temp_path_, err);
  }
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    int err = errno;
    // Left behind, every failed save would leave another copy of the file.
    ::unlink(temp_path_.c_str());
    return SystemError("rename", temp_path_ + " " + target_path_, err);
  }
  return std::nullopt;
}

Status AtomicFile::Abort() {
  if (!MarkClosed()) return std::nullopt;
  Status result;
  if (::close(fd_) != 0) result = SystemError("close", temp_path_, errno);
  // The temporary file is removed even when close failed, and the first error is the one reported.
  if (::unlink(temp_path_.c_str()) != 0 && !result) {
    result = SystemError("remove", temp_path_, errno);
  }
  return result;
}

base::Result<std::unique_ptr<AtomicFile>> CreateAtomicFile(std::string_view target_path) {
  const std::string dir = DirectoryOf(target_path);
  if (Status failed = MkdirAll(dir)) return base::Fail(std::move(*failed));
  std::string name = fs::path(target_path).filename().string();
  // Being in the target's directory keeps both names on one file system, which rename needs.
  std::string pattern = dir + "/." + name + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemp creates the file exclusively, read-write, with mode 0600.
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return base::Fail(SystemError("createTemp", target_path, errno));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::make_unique<AtomicFile>(fd, std::string(buffer.data()), std::string(target_path));
}

Status WriteFileAtomic(std::string_view target_path, std::span<const uint8_t> bytes) {
  auto file = CreateAtomicFile(target_path);
  if (!file) return std::move(file.error());
  if (auto written = (*file)->Write(bytes); !written) {
    (void)(*file)->Abort();
    return std::move(written.error());
  }
  return (*file)->Close();
}

}  // namespace phpq::binser
