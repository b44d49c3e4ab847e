/*
 * Builds the URL that opens a script on the local web server, and hands debugger options to the
 * PHP behind it. WebServerUrl picks the path: a non-blank `url_path` goes through
 * NormalizeUrlPath, otherwise ScriptUrlPath finds the program below the document root with
 * RelativeInside and encodes it with ToUrlPath. Paths are compared as text, so the files need not
 * exist and symbolic links are not resolved. The options travel either on the command line or as
 * environment entries, by three functions that do not call each other.
 */
#include "debugadapter/web_server.h"

#include <filesystem>

#include "base/text.h"
#include "debugadapter/process.h"

namespace phpq::debugadapter {

namespace fs = std::filesystem;

namespace {

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

// Both sides are normalised first, so "/srv/app/../app/a.php" lies inside "/srv/app" and gives
// "a.php". The base itself does not count as inside.
std::optional<std::string> RelativeInside(const std::string& base, const std::string& target) {
  std::error_code ec;
  fs::path relative =
      fs::path(target).lexically_normal().lexically_relative(fs::path(base).lexically_normal());
  std::string text = relative.lexically_normal().string();
  if (!text.empty() && text.back() == '/') text.pop_back();
  // An empty text means that no relative path exists, as between an absolute and a relative one.
  // The test for "../" includes the slash so that a file named "..a.php" still counts as inside.
  if (text.empty() || text == "." || text == ".." || text.rfind("../", 0) == 0) return std::nullopt;
  return text;
}

// Each part gets its own leading slash and is encoded byte by byte: "a b/c.php" gives
// "/a%20b/c.php".
std::string ToUrlPath(const std::string& relative) {
  std::string out;
  size_t start = 0;
  std::string clean = fs::path(relative).lexically_normal().string();
  while (start <= clean.size()) {
    size_t end = clean.find('/', start);
    if (end == std::string::npos) end = clean.size();
    std::string part = clean.substr(start, end - start);
    // After the last part this is one past the size, which ends the loop.
    start = end + 1;
    if (part.empty() || part == ".") continue;
    out += '/';
    for (unsigned char c : part) {
      if (std::isalnum(c) ||
          std::string_view("-_.~:&=+$@").find(static_cast<char>(c)) != std::string_view::npos) {
        out += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  return out.empty() ? "/" : out;
}

std::string NormalizeUrlPath(std::string_view text) {
  std::string rest(base::TrimAsciiSpace(text));
  if (rest.empty()) return "/";
  std::string fragment, query;
  // The fragment is cut before the query because a "?" behind the "#" belongs to the fragment.
  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    fragment = rest.substr(hash);
    rest.resize(hash);
  }
  if (size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q);
    rest.resize(q);
  }
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to remove is dropped, so the path cannot climb above "/":
      // "../a/../b?x=1" gives "/b?x=1".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path;
  for (const auto& p : parts) path += "/" + p;
  if (path.empty()) path = "/";
  return path + query + fragment;
}

// With cwd "/srv/app", doc_root "public" and program "public/index.php" the result is
// "/index.php": the program is relative to cwd, not to the document root.
std::optional<std::string> ScriptUrlPath(const std::string& cwd, const std::string& doc_root,
                                         const std::string& program) {
  std::string script(base::TrimAsciiSpace(program));
  if (script.empty()) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::absolute(cwd.empty() ? fs::path(".") : fs::path(cwd), ec);
  if (ec) return std::nullopt;
  base = base.lexically_normal();
  fs::path target = script.front() == '/' ? fs::path(script) : base / script;
  target = target.lexically_normal();
  std::string root_text(base::TrimAsciiSpace(doc_root));
  if (root_text.empty()) root_text = ".";
  // Joining an absolute path would replace `base`, so "/public" has to become "public" first.
  while (!root_text.empty() && root_text.front() == '/')
    root_text.erase(0, 1);  // always under base
  fs::path root = (base / root_text).lexically_normal();
  auto relative = RelativeInside(root.string(), target.string());
  if (!relative) return std::nullopt;
  return ToUrlPath(*relative);
}

std::string WebServerUrl(int web_port, const std::string& cwd, const std::string& doc_root,
                         const std::string& program, const std::string& url_path) {
  std::string prefix = "http://127.0.0.1:" + std::to_string(web_port);
  if (!base::TrimAsciiSpace(url_path).empty()) return prefix + NormalizeUrlPath(url_path);
  if (auto path = ScriptUrlPath(cwd, doc_root, program)) return prefix + *path;
  return prefix + "/";
}

std::string InsertInterpreterOptions(const std::string& command_line,
                                     const std::string& interpreter,
                                     const std::vector<std::string>& options) {
  if (options.empty()) return command_line;
  std::vector<std::string> words = SplitWords(command_line);
  if (words.empty()) return command_line;
  std::string first = BaseName(words.front());
  // Only the file name counts, so "/usr/bin/php" matches too. A command that starts something
  // else, such as a shell script, is returned unchanged, since it would take the options as its
  // own arguments.
  if (first != BaseName(interpreter) && first != "php") return command_line;
  std::string out = words.front() + " ";
  for (size_t i = 0; i < options.size(); ++i) out += (i ? " " : "") + options[i];
  out += " ";
  for (size_t i = 1; i < words.size(); ++i) out += (i > 1 ? " " : "") + words[i];
  return out;
}

std::vector<std::string> DebuggerSettingsEnv(const std::vector<std::string>& options) {
  std::string settings;
  // Only Xdebug's own settings: the setting names of other options (such as
  // the zend_extension that loads it) mean nothing to Xdebug.
  constexpr std::string_view kPrefix = "-dxdebug.";
  for (const std::string& option : options) {
    if (option.rfind(kPrefix, 0) != 0) continue;
    if (!settings.empty()) settings += ' ';
    settings += option.substr(kPrefix.size());
  }
  // Without Xdebug settings there is no entry at all, rather than an empty XDEBUG_CONFIG.
  if (settings.empty()) return {};
  return {"XDEBUG_CONFIG=" + settings};
}

std::vector<std::string> DebuggerModeEnv(const std::vector<std::string>& options) {
  constexpr std::string_view kMode = "-dxdebug.mode=";
  // Searched from the back, so the last of several modes wins.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->rfind(kMode, 0) == 0) return {"XDEBUG_MODE=" + it->substr(kMode.size())};
  }
  return {};
}

}  // namespace phpq::debugadapter
