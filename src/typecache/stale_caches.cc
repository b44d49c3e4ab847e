/*
 * Removes old folders and files from a cache directory, judged by modification time.
 * CleanStaleCaches finds the directory and the time, and CleanStaleCachesIn does the run unless
 * the stamp shows a recent one. Folders are decided on during the walk, while flat files are first
 * gathered into groups that stay or go whole. The stamp is written last, so a run that ends early
 * does not count as done. Entries that cannot be removed are passed over without an error.
 */
#include "typecache/stale_caches.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "typecache/cache_dir.h"
#include "typecache/cache_names.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The modification time of `path` itself, when it is there and no directory.
std::optional<FileTime> FileModTime(const std::string& path) {
  struct stat st;
  // Any lstat failure gives nullopt, not only a missing file.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return FileTime(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec));
}

// The gate for folders: one that fails here is neither removed nor searched for temporaries.
bool IsOwnDirectory(const std::string& name) {
  return IsProjectCacheName(name) || name.starts_with(kIncludePathCachePrefix);
}

}  // namespace

FileTime NewestFileTime(const std::vector<std::string>& paths) {
  FileTime newest{};
  for (const std::string& p : paths) {
    if (auto t = FileModTime(p); t && *t > newest) newest = *t;
  }
  return newest;
}

FileTime NewestTimeInDir(const std::string& dir) {
  // The zero time is the epoch, so a folder without files looks older than any limit after 1970.
  FileTime newest{};
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return newest;
  for (const fs::directory_entry& e : it) {
    if (auto t = FileModTime(e.path().string()); t && *t > newest) newest = *t;
  }
  return newest;
}

bool IsTemporaryName(std::string_view name) {
  // What binser's atomic files are named: "." + the target + ".tmp-" + six characters.
  constexpr std::string_view kMark = ".tmp-";
  // The shortest match has 13 characters: in ".a.tmp-Ab12Cd" the mark is looked for at 13 - 6 - 5
  // = 2. The last six characters themselves are not examined.
  if (name.size() < 1 + 1 + kMark.size() + 6 || name.front() != '.') return false;
  return name.substr(name.size() - 6 - kMark.size(), kMark.size()) == kMark;
}

void RemoveTemporaries(const std::string& dir, FileTime before, const RemovedFn& removed) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (!IsTemporaryName(name)) continue;
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const FileTime written(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec));
    // Strictly older only; with FileTime::max() as the bound, age no longer matters.
    if (written >= before) continue;
    std::error_code rm;
    // remove also returns false when the file is already gone, so only what this call deleted is
    // reported.
    if (fs::remove(e.path(), rm) && removed) removed(name);
  }
}

bool CleanupIsRecent(const std::string& dir, FileTime now) {
  auto t = FileModTime((fs::path(dir) / kCleanupStampFile).string());
  // An age of exactly 24 hours is no longer recent, and a stamp dated after `now` is.
  return t && now - *t < hours(24);
}

void WriteCleanupStamp(const std::string& dir, FileTime now) {
  const std::string path = (fs::path(dir) / kCleanupStampFile).string();
  const std::string text = FormatFileTime(now);
  // With O_NOFOLLOW a symbolic link in the stamp's place makes the open fail, and nothing is
  // written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (written) {
    // CleanupIsRecent reads the file's time, not its text. The time is set after the write, which
    // would otherwise move it to the system's clock.
    const auto since = now.time_since_epoch();
    struct timespec times[2];
    times[0].tv_sec = duration_cast<seconds>(since).count();
    times[0].tv_nsec = (since - seconds(times[0].tv_sec)).count();
    // The cast rounds toward zero, but tv_nsec may not be negative. For 1.5 s before the epoch, -1
    // s and -500000000 ns become -2 s and 500000000 ns.
    if (times[0].tv_nsec < 0) {
      times[0].tv_sec -= 1;
      times[0].tv_nsec += 1000000000;
    }
    times[1] = times[0];
    (void)::futimens(fd, times);
  }
  ::close(fd);
}

std::optional<base::Error> CleanStaleCachesIn(const std::string& dir, int days, FileTime now,
                                              const RemovedFn& removed, bool* ran) {
  if (ran) *ran = false;
  if (CleanupIsRecent(dir, now)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // No directory means nothing to clean: no error, no stamp, and `ran` stays false.
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    return base::Error("listing cache directory " + dir + ": " + ec.message(),
                       base::ErrorKind::kIo);
  }
  const FileTime limit = now - days * hours(24);
  // Kept apart so that a snapshot and a counters file with equal stems do not keep each other
  // alive.
  std::map<std::string, std::vector<std::string>> stub_groups, counter_groups;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    const std::string path = e.path().string();
    // is_directory follows links, hence the second test. A link to a folder goes on to the file
    // name checks below, and removing it there deletes the link alone.
    if (e.is_directory(ec) && !e.is_symlink(ec)) {
      if (!IsOwnDirectory(name)) continue;
      if (NewestTimeInDir(path) < limit) {
        std::error_code rm;
        fs::remove_all(path, rm);
        if (!rm && removed) removed(name);
      } else {
        RemoveTemporaries(path, FileTime::max(), [&](std::string_view temporary) {
          if (removed) removed(name + "/" + std::string(temporary));
        });
      }
      continue;
    }
    if (auto stem = MatchSnapshotFileName(name)) {
      stub_groups[*stem].push_back(path);
    } else if (auto counters = MatchCountersFileName(name)) {
      counter_groups[*counters].push_back(path);
    }
  }
  for (const auto* groups : {&stub_groups, &counter_groups}) {
    for (const auto& [stem, paths] : *groups) {
      // One recent file saves its group: with `days` at 7, files 10 and 2 days old both stay.
      if (NewestFileTime(paths) >= limit) continue;
      for (const std::string& p : paths) {
        std::error_code rm;
        if (fs::remove(p, rm) && removed) removed(fs::path(p).filename().string());
      }
    }
  }
  WriteCleanupStamp(dir, now);
  if (ran) *ran = true;
  return std::nullopt;
}

std::optional<base::Error> CleanStaleCaches(int days, const RemovedFn& removed, bool* ran) {
  if (ran) *ran = false;
  auto dir = CacheDir();
  if (!dir) return base::Wrap(std::move(dir.error()), "cleaning stale caches");
  // The tick of system_clock differs between standard libraries, so the time is brought to
  // nanoseconds first.
  return CleanStaleCachesIn(*dir, days, time_point_cast<nanoseconds>(system_clock::now()), removed,
                            ran);
}

}  // namespace phpq::typecache
