/*
 * Builds the settings of one run by writing layer after layer onto one leased record, so the order
 * of the calls is the order of precedence. Request indentation comes first, then the store's
 * configuration, then EditorConfig. The layout is chosen separately and is not touched by
 * EditorConfig.
 */
#include "format/formatconfig/document_settings.h"

namespace phpq::format {

bool ShortOpenTagsForPath(const FormatContext& context, std::string_view path) {
  if (context.projects != nullptr) {
    if (std::optional<bool> flag = context.projects->ProjectShortOpenTags(path)) return *flag;
  }
  return context.store != nullptr && context.store->ServerShortOpenTags();
}

DocumentFormatSettings BuildFormatSettings(const FormatContext& context, std::string_view path,
                                           int64_t tab_size, bool insert_spaces) {
  DocumentFormatSettings out;
  out.settings = AcquireFormatOptions();
  FormatSettings& s = *out.settings;
  // A tab size of 0 or less keeps the values the record came with.
  if (tab_size > 0) s.IndentSize = s.TabWidth = tab_size;
  s.InsertSpaces = insert_spaces;
  s.ShortOpenTags = ShortOpenTagsForPath(context, path);
  std::shared_ptr<const ResolvedFormatting> resolved;
  if (context.store != nullptr) {
    const std::string root =
        context.projects != nullptr ? context.projects->ProjectRootFor(path) : std::string();
    resolved = context.store->ResolveFormattingSettings(root);
    ApplyFormattingSettings(s, *resolved);
  }
  // Without a store, or when it resolves no layout, the server defaults stand in, so layout is not
  // null.
  out.layout = resolved != nullptr && resolved->layout != nullptr
                   ? resolved->layout
                   : std::make_shared<const FormatOptions>(ServerDefaultFormatOptions());
  EditorConfigCache& cache =
      context.editorconfig != nullptr ? *context.editorconfig : SharedEditorConfigCache();
  ApplyEditorConfig(cache, path, s);
  return out;
}

}  // namespace phpq::format
