#pragma once

// The settings pair of one formatting run, built from (weakest first) the
// record defaults, the request's indentation, the configuration of the
// document's project root and its EditorConfig files.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "format/formatconfig/editorconfig.h"
#include "format/formatconfig/format_settings.h"
#include "format/formatconfig/formatting_store.h"

namespace phpq::format {

// What the formatting front asks of the server about a document's project.
class FormatProjects {
 public:
  virtual ~FormatProjects() = default;
  // The short-open-tag flag of the open project holding the path, or none
  // when no project holds it.
  virtual std::optional<bool> ProjectShortOpenTags(std::string_view path) = 0;
  // The project root of the path: the key of its formatting settings.
  virtual std::string ProjectRootFor(std::string_view path) = 0;
};

struct FormatContext {
  FormattingStore* store = nullptr;
  EditorConfigCache* editorconfig = nullptr;
  FormatProjects* projects = nullptr;
};

struct DocumentFormatSettings {
  FormatSettingsLease settings;                 // released when dropped
  std::shared_ptr<const FormatOptions> layout;  // only read
};

// The project's flag when a project holds the path, else the server's.
bool ShortOpenTagsForPath(const FormatContext& context, std::string_view path);

DocumentFormatSettings BuildFormatSettings(const FormatContext& context, std::string_view path,
                                           int64_t tab_size, bool insert_spaces);

}  // namespace phpq::format
