// phpq-dump scan: a project's composer.json settings, its PHP files in walk
// order with their times, the directory times, nested projects and linked
// packages, one JSON object a line.
//   phpq-dump scan [--extra-ext=a,b] ROOT
//   phpq-dump scan --list PATH
//   phpq-dump scan --linked=FILE ROOT...
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "discovery/composer_settings.h"
#include "discovery/links.h"
#include "discovery/php_files.h"
#include "discovery/project_scan.h"

namespace phpq::tools {
namespace {

// Prints what project discovery finds, as JSON lines on stdout. RunScan reads the options and
// picks one of three modes: a bare file listing, the roots that link to a given file, or
// ScanRoot's full report on a single root. Results and failures alike leave through Line, and Fail
// adds the exit code 1, while bad usage goes to stderr with 2. In the linked and full modes
// ScanProject has to run before the link questions are asked.
void Line(boost::json::object o) {
  const std::string text = boost::json::serialize(o);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

int Fail(const std::string& message) {
  boost::json::object o;
  o["error"] = message;
  Line(std::move(o));
  return 1;
}

// Drops empty pieces, so "a,,b" gives a and b. The loop also runs with start equal to the size,
// where find returns npos and nothing is added. For "a,b" the commas are taken as 1 and then 3
// (the size), and start becomes 4, which ends the loop.
std::vector<std::string> SplitComma(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) out.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// Prints the settings, files, directories, nested projects and links of one root, in that order. A
// failure in either of the first two reads ends the report with a single error line.
int ScanRoot(const std::string& root) {
  base::Result<discovery::ComposerSettings> settings = discovery::ReadComposerSettings(root);
  if (!settings) return Fail(settings.error().message);
  boost::json::object s;
  s["php"] = settings->phpVersion;
  boost::json::array extensions;
  for (const std::string& e : settings->extensions) extensions.emplace_back(e);
  s["extensions"] = std::move(extensions);
  boost::json::object psr4;
  for (const auto& [prefix, dirs] : settings->psr4) {
    boost::json::array list;
    for (const std::string& d : dirs) list.emplace_back(d);
    psr4[prefix] = std::move(list);
  }
  s["psr4"] = std::move(psr4);
  boost::json::array classmap;
  for (const std::string& c : settings->classmap) classmap.emplace_back(c);
  s["classmap"] = std::move(classmap);
  boost::json::object head;
  head["settings"] = std::move(s);

  base::Result<discovery::ScanResult> scan = discovery::ScanProject(root);
  if (!scan) return Fail(scan.error().message);
  // The settings line is held back until the scan has succeeded, so a failed scan prints its error
  // and no settings.
  Line(std::move(head));
  for (const std::string& f : scan->files) {
    boost::json::object o;
    o["file"] = f;
    // A file with no recorded time is still printed, just without mtime_ns.
    if (auto it = scan->fileMTimes.find(f); it != scan->fileMTimes.end())
      o["mtime_ns"] = it->second;
    Line(std::move(o));
  }
  for (const auto& [dir, t] : scan->dirMTimes) {
    boost::json::object o;
    o["dir"] = dir;
    o["mtime_ns"] = t;
    Line(std::move(o));
  }
  for (const std::string& n : discovery::FindNestedProjects(root, 0)) {
    boost::json::object o;
    o["nested"] = n;
    Line(std::move(o));
  }
  // LinkEntries takes no root, so its entries are filtered here. The comparison below is an exact
  // string match, which is why the canonical path is used and not the root as typed.
  const std::string owner = base::CanonicalPath(root);
  for (const auto& [real, entry] : discovery::LinkEntries()) {
    if (entry.ownerRoot != owner) continue;
    boost::json::object o;
    o["link"] = real;
    o["owner"] = entry.ownerRoot;
    o["path"] = entry.linkPath;
    Line(std::move(o));
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: phpq-dump scan [--extra-ext=a,b] ROOT | --list PATH | --linked=FILE "
               "ROOT...\n");
  return 2;
}

int RunScan(int argc, char** argv) {
  std::vector<std::string> args;
  std::string linked;
  bool list = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--extra-ext=")) {
      // Takes effect while the arguments are still being read, before any scan or listing, so the
      // option may stand before or after the root.
      discovery::SetExtraPHPExtensions(SplitComma(arg.substr(12)));
    } else if (arg == "--list") {
      list = true;
    } else if (arg.starts_with("--linked=")) {
      linked = std::string(arg.substr(9));
      // An empty value is refused because an empty string is how the code below tells that
      // --linked was not given.
      if (linked.empty()) return Usage();
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      args.emplace_back(arg);
    }
  }
  if (list) {
    // The listing takes exactly one path and does not combine with --linked.
    if (args.size() != 1 || !linked.empty()) return Usage();
    base::Result<std::vector<std::string>> files = discovery::ListPHPFiles(args[0]);
    if (!files) return Fail(files.error().message);
    for (const std::string& f : *files) {
      boost::json::object o;
      o["file"] = f;
      Line(std::move(o));
    }
    return 0;
  }
  if (!linked.empty()) {
    if (args.empty()) return Usage();
    // The scan results are dropped and only a failure counts here. The roots are all scanned
    // before LinkedPathsFor is asked, and the first failure ends the command without an answer.
    for (const std::string& root : args) {
      base::Result<discovery::ScanResult> scan = discovery::ScanProject(root);
      if (!scan) return Fail(scan.error().message);
    }
    for (const discovery::LinkedPath& p : discovery::LinkedPathsFor(linked)) {
      boost::json::object o;
      o["root"] = p.root;
      o["path"] = p.path;
      Line(std::move(o));
    }
    return 0;
  }
  if (args.size() != 1) return Usage();
  return ScanRoot(args[0]);
}

}  // namespace

PHPQ_DUMP_COMMAND(scan, "[--extra-ext=a,b] ROOT | --list PATH | --linked=FILE ROOT...", RunScan);

}  // namespace phpq::tools
