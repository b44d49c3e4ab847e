#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "typecache/file_time.h"

namespace phpq::typecache {

// Called with the name of each entry of the cache directory removed (for a
// temporary inside one of its folders: "FOLDER/NAME").
using RemovedFn = std::function<void(std::string_view name)>;

// Removes from the cache directory what was not written for `days` days,
// at most once a day. Only the program's own caches are candidates: the
// subdirectories named like project caches or include-path caches, and
// the flat files of the two recognisers; all else stays, and symbolic
// links are never followed. In the folders that stay, the temporaries a
// killed save left are removed whatever their age. `ran`, when given, tells
// whether a run happened.
std::optional<base::Error> CleanStaleCaches(int days, const RemovedFn& removed = {},
                                            bool* ran = nullptr);
// The same over `dir` at the time `now`.
std::optional<base::Error> CleanStaleCachesIn(const std::string& dir, int days, FileTime now,
                                              const RemovedFn& removed = {}, bool* ran = nullptr);

// The name of an atomic write's temporary (".NAME.tmp-XXXXXX").
bool IsTemporaryName(std::string_view name);
// Removes the temporaries directly in `dir` last written before `before`
// (symbolic links are no temporaries); `removed` gets each one's name.
void RemoveTemporaries(const std::string& dir, FileTime before, const RemovedFn& removed = {});

// "cleanup.stamp" in `dir` is a file written less than 24 hours before now.
bool CleanupIsRecent(const std::string& dir, FileTime now);
// Writes the stamp (0600) with `now` as its text and its times; failures
// are ignored.
void WriteCleanupStamp(const std::string& dir, FileTime now);

// The newest modification time of the paths that exist and are not
// directories (links not followed); the zero time when there is none.
FileTime NewestFileTime(const std::vector<std::string>& paths);
// The newest modification time of the non-directory entries directly in
// `dir`; the zero time when there is none or it cannot be listed.
FileTime NewestTimeInDir(const std::string& dir);

}  // namespace phpq::typecache
