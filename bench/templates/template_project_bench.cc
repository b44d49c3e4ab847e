// The template index of a whole project: the fixture project of the template
// tests copied N times (100 by default) into one generated project, each copy
// with its own namespace and template folder. Prints the index pass of that
// project, the first TessaryIndex (template walk, PHP-side variables), the
// one after an invalidation and the project's rules; then the template root
// walk of Debian's WordPress.
//
//   templates_project_bench [--copies=N] [--wordpress=DIR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "templates/php_variables.h"
#include "templates/registrations.h"
#include "templates/template_index.h"
#include "workspace/workspace.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders itself, so callers can write the files of a tree in any order.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One copy's texts: its classes in App\Ck, its templates under ck/.
std::string Rename(std::string text, int k) {
  const std::string ns = "App\\C" + std::to_string(k) + "\\";
  const std::string dir = "c" + std::to_string(k) + "/";
  ReplaceAll(text, "App\\", ns);
  // The quotes are part of the searched text, so only a whole string literal is renamed: 'home'
  // changes but 'homepage' does not.
  for (const char* name : {"home", "emails/Welcome", "pages/about", "layouts/base"}) {
    for (const char* quote : {"'", "\""}) {
      ReplaceAll(text, std::string(quote) + name + quote, std::string(quote) + dir + name + quote);
    }
  }
  // The loop above cannot match this name because of its leading slash and capital letter. The
  // copy's folder goes in after the slash, as in '/c3/pages/About'.
  ReplaceAll(text, "'/pages/About'", "'/" + dir + "pages/About'");
  return text;
}

// Adds up the lengths of the innermost lists, so a name that is listed several times counts
// several times.
size_t Entries(const phpq::templates::TemplateIndex& index) {
  size_t n = 0;
  for (const auto* map : {&index.Variables, &index.Blocks, &index.Macros}) {
    for (const auto& [_, names] : map->Items()) {
      for (const auto& [__, list] : names.Items()) n += list.size();
    }
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int copies = 100;
  std::string wordpress = "/usr/share/wordpress";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--copies=", 0) == 0) copies = std::max(1, std::atoi(arg.c_str() + 9));
    if (arg.rfind("--wordpress=", 0) == 0) wordpress = arg.substr(12);
  }
  const fs::path fixture = PHPQ_TESSARY_PROJECT;
  const fs::path root =
      fs::temp_directory_path() / ("phpq-template-project-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The engine and the meta file once, the rest once per copy.
  Write(root / ".phpstorm.meta.php", Read(fixture / ".phpstorm.meta.php"));
  Write(root / "composer.json", Read(fixture / "composer.json"));
  // These files keep their relative paths and do not go through Rename, so all copies share one
  // engine.
  for (const auto& e : fs::recursive_directory_iterator(fixture / "src" / "Tessary")) {
    if (e.is_regular_file()) {
      Write(root / fs::relative(e.path(), fixture), Read(e.path()));
    }
  }
  size_t php_files = 0, template_files = 0;
  for (int k = 0; k < copies; ++k) {
    for (const char* sub : {"Controller", "View"}) {
      // Visits only the direct entries of each folder. The copy's number goes between src and the
      // folder, as in src/C3/View.
      for (const auto& e : fs::directory_iterator(fixture / "src" / sub)) {
        const fs::path rel =
            fs::path("src") / ("C" + std::to_string(k)) / sub / e.path().filename();
        Write(root / rel, Rename(Read(e.path()), k));
        ++php_files;
      }
    }
    // Walks subfolders too and keeps their layout below templates/c3. Directories are skipped
    // because Write creates those it needs.
    for (const auto& e : fs::recursive_directory_iterator(fixture / "templates")) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), fixture / "templates");
      Write(root / "templates" / ("c" + std::to_string(k)) / rel, Rename(Read(e.path()), k));
      ++template_files;
    }
  }

  auto created = phpq::workspace::Workspace::CreateWithoutCache(root.string(), "");
  if (!created) {
    std::fprintf(stderr, "templates_project_bench: %s\n", created.error().message.c_str());
    return 1;
  }
  phpq::workspace::Workspace& ws = **created;
  // t is reused by each step below, so it has to be set just before a step and read just after it,
  // or the steps would be added together.
  auto t = Clock::now();
  if (auto failed = ws.IndexProject(std::stop_token{}).error) {
    std::fprintf(stderr, "templates_project_bench: %s\n", failed->message.c_str());
    return 1;
  }
  // The time is read only after this wait, so pass_ms also covers what is still pending when
  // IndexProject returns.
  ws.ReferencesDone()->Wait();
  const double pass_ms = MsSince(t);

  t = Clock::now();
  const phpq::templates::TemplateIndexPtr first = ws.TessaryIndex();
  const double first_ms = MsSince(t);
  t = Clock::now();
  const phpq::templates::ProjectRulesPtr rules = phpq::templates::ProjectRulesOf(&ws);
  const double rules_ms = MsSince(t);
  // Comes after the rules are timed, so rules_ms is measured with the first index in place and the
  // next TessaryIndex call is timed by itself.
  ws.InvalidateTemplateIndex();
  t = Clock::now();
  const phpq::templates::TemplateIndexPtr again = ws.TessaryIndex();
  const double again_ms = MsSince(t);
  std::printf(
      "project x%d: %zu PHP files, %zu template files; index pass %.1f ms; TessaryIndex %.1f ms "
      "(%zu templates, %zu entries), after invalidation %.1f ms; rules %.1f ms (%zu filters, "
      "%zu functions, %zu blocks)\n",
      copies, php_files + 2, template_files, pass_ms, first_ms,
      phpq::templates::TemplateNames(first.get()).size(), Entries(*first), again_ms, rules_ms,
      rules->Filters.size(), rules->Functions.size(), rules->Blocks.size());
  // The generated project is removed here because the WordPress part can return early.
  fs::remove_all(root);

  std::error_code ec;
  // With an error_code a failed lookup gives false instead of an exception, so a machine without
  // the folder skips the walk and still exits with 0.
  if (!fs::is_directory(wordpress, ec)) {
    std::printf("wordpress: %s not found, walk skipped\n", wordpress.c_str());
    return 0;
  }
  t = Clock::now();
  const auto index = phpq::templates::BuildTemplateIndex(nullptr, {wordpress});
  std::printf("wordpress root walk %s: %.1f ms, %zu templates\n", wordpress.c_str(), MsSince(t),
              phpq::templates::TemplateNames(index.get()).size());
  return 0;
}
