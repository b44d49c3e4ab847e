/*
 * Converts between nanosecond file times and RFC 3339 text, and reads a file's time from stat.
 * Formatting always writes UTC, while parsing also takes an offset and folds it into the instant,
 * so formatted text parses back to the same value. Parsing walks the text once from left to right
 * and accepts it only if nothing is left over.
 */
#include "typecache/file_time.h"

#include <sys/stat.h>

#include <cstdio>

namespace phpq::typecache {
namespace {

using namespace std::chrono;

bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string FormatFileTime(FileTime t) {
  // Floor, not truncation, keeps the time of day non-negative before 1970: one nanosecond before
  // the epoch gives 1969-12-31 and 23:59:59.999999999.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const nanoseconds in_day = t - day;
  const long long secs = duration_cast<seconds>(in_day).count();
  const long long nanos = (in_day - seconds(secs)).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), secs / 3600, secs / 60 % 60, secs % 60);
  std::string out = buf;
  if (nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  out += 'Z';
  return out;
}

std::optional<FileTime> ParseFileTime(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  // Second 60 is let through for leap seconds; the sum at the end carries 23:59:60 into 00:00:00
  // of the next day.
  if (h > 23 || mi > 59 || se > 60) return std::nullopt;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                           day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  size_t at = 19;
  long long nanos = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    size_t n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (++n > 9) return std::nullopt;
      nanos = nanos * 10 + (s[at++] - '0');
    }
    if (n == 0) return std::nullopt;
    // Scales the digits read to nanoseconds: ".5" has nanos 5 and n 1, and eight more factors of
    // ten make 500000000.
    for (; n < 9; ++n) nanos *= 10;
  }
  long long offset_minutes = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!Digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !Digits(s, at + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The offset is subtracted at the end to reach UTC: 12:00:00+02:00 gives 120 minutes and so
    // 10:00:00Z.
    offset_minutes = (s[at] == '-' ? -1 : 1) * (oh * 60LL + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  return FileTime(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(se) + nanoseconds(nanos) -
         minutes(offset_minutes);
}

std::optional<FileTime> ModificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec));
}

}  // namespace phpq::typecache
