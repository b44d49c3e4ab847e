/*
 * Matches paths against globs by translating the glob into regular-expression text and running it
 * through RE2. Matching first normalises separators and decides how the pattern is anchored, then
 * fetches the compiled expression from a process-wide cache guarded by its own mutex. The
 * translation calls itself for the parts of a brace group, so groups may nest.
 */
#include "format/formatconfig/glob.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/text.h"

namespace phpq::format {

namespace {

// The index of the "}" that closes the "{" at open, nested pairs counted;
// npos when there is none.
size_t MatchingBrace(std::string_view glob, size_t open) {
  // For "{a,{b,c}}" opened at 0 the depth reaches 2 at the inner brace, falls to 1 at index 7 and
  // to 0 at index 8, the result.
  int depth = 0;
  for (size_t i = open; i < glob.size(); ++i) {
    if (glob[i] == '{') {
      ++depth;
    } else if (glob[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The parts between the braces, split at commas outside nested braces.
std::vector<std::string_view> SplitAlternatives(std::string_view inner) {
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '{') {
      ++depth;
    } else if (inner[i] == '}') {
      --depth;
    } else if (inner[i] == ',' && depth == 0) {
      parts.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is added even when empty, so "a," gives "a" and "", and the group may match
  // nothing.
  parts.push_back(inner.substr(start));
  return parts;
}

}  // namespace

// Example: "*.{js,ts}" becomes "[^/]*\.(?:js|ts)". The result carries no anchors, which lets it be
// embedded in a group; the caller adds them.
std::string GlobToRegexp(std::string_view glob) {
  std::string out;
  for (size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '*') {
      if (i + 1 < glob.size() && glob[i + 1] == '*') {
        out += ".*";
        ++i;
      } else {
        out += "[^/]*";
      }
    } else if (c == '?') {
      out += "[^/]";
    } else if (c == '[') {
      const size_t close = glob.find(']', i + 1);
      // An empty "[]" or an unclosed "[" is not a class; the bracket is then matched literally.
      if (close != std::string_view::npos && close > i + 1) {
        std::string_view body = glob.substr(i + 1, close - i - 1);
        out += '[';
        if (body.front() == '!') {
          out += '^';
          body.remove_prefix(1);
        }
        // Copied without escaping so that ranges keep their meaning: "[!a-c]" becomes "[^a-c]".
        out.append(body);
        out += ']';
        i = close;
      } else {
        out += "\\[";
      }
    } else if (c == '{') {
      const size_t close = MatchingBrace(glob, i);
      if (close != std::string_view::npos) {
        out += "(?:";
        bool first = true;
        for (std::string_view part : SplitAlternatives(glob.substr(i + 1, close - i - 1))) {
          if (!first) out += '|';
          first = false;
          out += GlobToRegexp(part);
        }
        out += ')';
        i = close;
      } else {
        out += "\\{";
      }
    } else if (c == '.' || c == '+' || c == '(' || c == ')' || c == '|' || c == '^' || c == '$' ||
               c == '\\') {
      // The backslash case serves direct callers; GlobMatches has already turned backslashes into
      // slashes.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Compiled expressions by pattern text; a pattern that does not compile is
// kept as null so it is not compiled again.
class PatternCache {
 public:
  std::shared_ptr<const RE2> Get(const std::string& expression) {
    {
      std::lock_guard lock(mu_);
      auto it = compiled_.find(expression);
      if (it != compiled_.end()) return it->second;
    }
    // Compiled outside the lock so that a slow pattern does not hold up other lookups; two threads
    // may compile the same text, and the later result stays.
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(expression, options);
    std::shared_ptr<const RE2> kept = re->ok() ? re : nullptr;
    std::lock_guard lock(mu_);
    // Patterns come from project files: bound what they can pin.
    if (compiled_.size() >= kMaxEntries) compiled_.clear();
    // Callers hold shared pointers, so clearing the map does not invalidate an expression in use.
    compiled_[expression] = kept;
    return kept;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const RE2>> compiled_;
};

PatternCache& Patterns() {
  // Not destroyed at exit, so threads still matching during shutdown find it intact.
  static auto* cache = new PatternCache();
  return *cache;
}

}  // namespace

bool GlobMatches(std::string_view pattern_text, std::string_view relative_path) {
  std::string pattern(pattern_text);
  std::replace(pattern.begin(), pattern.end(), '\\', '/');
  pattern = std::string(base::TrimAsciiSpace(pattern));
  std::string path(relative_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (pattern.empty() || path.empty()) return false;
  bool anchored = false;
  if (pattern.front() == '/') {
    anchored = true;
    pattern.erase(0, 1);
  }
  std::string expression = "^";
  // The leading slash is already erased, so the flag is what keeps "/a" from being treated like
  // "a".
  if (!anchored && pattern.find('/') == std::string::npos) expression += "(?:.*/)?";
  expression += GlobToRegexp(pattern);
  expression += '$';
  std::shared_ptr<const RE2> re = Patterns().Get(expression);
  return re != nullptr && RE2::FullMatch(path, *re);
}

}  // namespace phpq::format
