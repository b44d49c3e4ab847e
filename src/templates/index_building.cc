/*
 * Turns template files into index entries. A walk over one root picks files by suffix, reads each
 * one, derives its name from the naming roots and hands its text to the indexing step, which
 * stores declarations, uses, blocks, macros and links under the normalised name. Files and
 * directories that cannot be read are passed over, so one bad entry does not stop the walk.
 */
#include "templates/index_building.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/text.h"
#include "templates/declarations.h"
#include "templates/structure.h"
#include "templates/text_utils.h"
#include "templates/texts.h"

namespace phpq::templates {

namespace {

namespace fs = std::filesystem;

std::string Slashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The last component of a relative path cut at its first ".".
std::string CutLastComponent(std::string_view rel) {
  // The dot is sought only after the last slash, so dots in directory names stay. Without a dot
  // the whole path is returned.
  const size_t slash = rel.rfind('/');
  const size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = rel.find('.', from);
  return std::string(rel.substr(0, dot));
}

bool ReadWhole(const fs::path& path, std::string* out) {
  // Binary mode keeps the bytes as stored, so offsets in the index match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  // Tests the input stream because copying an empty file sets the fail bit of s; an empty template
  // is thus read successfully as empty text.
  if (in.bad()) return false;
  *out = s.str();
  return true;
}

bool IsSkippedDir(const fs::path& dir) {
  const std::string name = base::AsciiLowerText(dir.filename().string());
  return std::find(std::begin(kSkippedTemplateDirs), std::end(kSkippedTemplateDirs), name) !=
         std::end(kSkippedTemplateDirs);
}

}  // namespace

bool IsTemplateFile(std::string_view path) {
  for (std::string_view suffix : kTemplateSuffixes) {
    if (base::EndsWithAsciiFold(path, suffix)) return true;
  }
  return false;
}

std::string TemplateNameForPath(const std::vector<std::string>& roots, std::string_view path) {
  if (path.empty()) return {};
  const std::string p = Slashes(path);
  for (const std::string& root : roots) {
    if (root.empty()) continue;  // holds no file; "/" would take every path
    std::string prefix = Slashes(root);
    if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // The closing slash makes the match end at a whole component: "/app/views" does not hold
    // "/app/views2/a.tpl". One trailing slash in the root is removed first, so both spellings
    // work.
    prefix.push_back('/');
    if (p.starts_with(prefix)) return CutLastComponent(std::string_view(p).substr(prefix.size()));
  }
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is used.
  return CutLastComponent(std::string_view(p).substr(p.rfind('/') + 1));
}

void IndexTemplate(TemplateIndex* index, std::string_view name, std::string_view path,
                   std::string_view content) {
  const std::string key = NormalizeTemplateName(name);
  // Nothing is stored for a name that normalises to empty.
  if (index == nullptr || key.empty()) return;
  for (const LocalDeclaration& d : CollectDeclarations(content)) {
    TemplateIndexEntry e;
    e.File = path;
    e.Start = d.Start;
    e.End = d.End;
    e.Line = d.Line;
    e.Column = ColumnAt(content, d.Start);
    e.Name = d.Name;
    e.Kind = EntryKind::kDeclared;
    e.Origin = EntryOrigin::kTemplate;
    AddVariable(index, key, std::move(e));
  }
  for (TemplateIndexEntry& e : CollectVariableUses(content)) {
    e.File = path;
    AddVariable(index, key, std::move(e));
  }
  TemplateStructure s = CollectTemplateStructure(content);
  auto entry = [&](std::string name, int64_t start, int64_t end, int64_t line, EntryKind kind) {
    TemplateIndexEntry e;
    e.File = path;
    e.Start = start;
    e.End = end;
    e.Line = line;
    e.Column = ColumnAt(content, start);
    e.Name = std::move(name);
    e.Kind = kind;
    e.Origin = EntryOrigin::kTemplate;
    return e;
  };
  for (BlockDefinition& b : s.blocks) {
    AddBlock(index, key, entry(std::move(b.Name), b.Start, b.End, b.Line, EntryKind::kDeclared));
  }
  for (MacroDefinition& m : s.macros) {
    AddMacro(index, key, entry(std::move(m.Name), m.Start, m.End, m.Line, EntryKind::kDeclared));
  }
  // Calls go in beside the macro definitions and are told apart by their kind.
  for (MacroCall& c : s.calls) {
    AddMacro(index, key, entry(std::move(c.Name), c.Start, c.End, c.Line, EntryKind::kMacroCall));
  }
  for (TemplateLink& l : s.links) {
    AddReference(index, key,
                 {std::move(l.Kind), std::move(l.Name), l.Start, l.Line, std::move(l.Alias),
                  std::move(l.Names)});
  }
}

std::vector<std::string> IndexTemplateRoot(TemplateIndex* index, std::string_view root,
                                           const std::vector<std::string>& naming_roots) {
  std::vector<std::string> files;
  if (root.empty()) return files;
  std::error_code ec;
  // The resolved path is what the files are named from and returned under, and naming_roots are
  // compared with it as text. If it cannot be resolved, the root is used as given.
  fs::path start = fs::canonical(fs::path(root), ec);
  if (ec) start = fs::path(root);
  if (!fs::is_directory(start, ec) || IsSkippedDir(start)) return files;
  // Depth first in lexical order, the root first; an explicit stack, since
  // trees may be deep.
  struct Item {
    fs::path path;
    bool dir;
  };
  std::vector<Item> stack{{start, true}};
  while (!stack.empty()) {
    // Taken out before the pop, since later pushes may move the stack's storage.
    const Item item = std::move(stack.back());
    stack.pop_back();
    if (!item.dir) {
      const std::string path = item.path.string();
      std::string content;
      if (!ReadWhole(item.path, &content)) continue;
      std::string name = TemplateNameForPath(naming_roots, path);
      // A file such as ".draft.tpl" directly under a root is cut to an empty name, so its stem
      // ".draft" is used.
      if (name.empty()) name = item.path.stem().string();
      IndexTemplate(index, name, path, content);
      files.push_back(path);
      continue;
    }
    std::vector<Item> children;
    for (fs::directory_iterator it(item.path, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entry_ec;
      const bool link = it->is_symlink(entry_ec);
      const bool is_dir = it->is_directory(entry_ec);  // follows a link
      if (entry_ec) continue;
      if (is_dir) {
        // Not following linked directories keeps a link to a parent from making the walk endless.
        // Linked files are still indexed.
        if (!link && !IsSkippedDir(it->path())) children.push_back({it->path(), true});
      } else if (IsTemplateFile(it->path().string())) {
        children.push_back({it->path(), false});
      }
    }
    // A listing error ends only this directory; the children found before it are still walked.
    ec.clear();
    std::sort(children.begin(), children.end(), [](const Item& a, const Item& b) {
      return a.path.filename().string() < b.path.filename().string();
    });
    // Pushed in reverse so that the first name is popped first, and its whole subtree is done
    // before the next sibling.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return files;
}

}  // namespace phpq::templates
