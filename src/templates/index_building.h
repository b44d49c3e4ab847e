#pragma once

// Filling a template index from template files: which files are templates,
// the name a file is indexed under, indexing one template text, and the
// walk of one root directory.

#include <string>
#include <string_view>
#include <vector>

#include "templates/template_index.h"

namespace phpq::templates {

// Whether the lower-cased path ends with a template suffix.
bool IsTemplateFile(std::string_view path);

// The template name of a file below one of the roots: its path under the
// first root that holds it, its last component cut at its first "."
// ("emails/Welcome.tpl" gives "emails/Welcome", "v1.2/list.tpl" gives
// "v1.2/list"); below no root, the last component so cut. Either separator
// is read in paths and roots; letter case is kept.
std::string TemplateNameForPath(const std::vector<std::string>& roots, std::string_view path);

// Indexes one template text under its normalised name.
void IndexTemplate(TemplateIndex* index, std::string_view name, std::string_view path,
                   std::string_view content);

// Walks a root (symbolic links of the root resolved, linked directories
// below not followed, "vendor", "node_modules" and ".git" skipped, entries
// in lexical order) and indexes every template file in it, named by
// TemplateNameForPath over `naming_roots`. Unreadable entries are skipped.
// Returns the template files indexed.
std::vector<std::string> IndexTemplateRoot(TemplateIndex* index, std::string_view root,
                                           const std::vector<std::string>& naming_roots);

}  // namespace phpq::templates
