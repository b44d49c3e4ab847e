/*
 * Answers which element names the HTML options single out. The two merged sets are filled on first
 * request, stored in the settings record and handed out by reference, so a later change to the
 * options does not reach them while the cache is set. The remaining questions read the options
 * afresh on each call. A null option set counts as empty.
 */
#include "format/html/element_sets.h"

#include <string>

#include "base/text.h"
#include "format/html/element_tables.h"
#include "format/html/html_texts.h"
#include "types/intern.h"

namespace phpq::format::html {

namespace {

// A name that is empty once trimmed is dropped, so this adds no empty entry to the merged set.
void AddTrimmed(const NameSet* from, NameSet& to) {
  if (from == nullptr) return;
  from->ForEach([&](const std::string& name, const auto&) {
    const std::string_view n = base::TrimAsciiSpace(name);
    if (!n.empty()) to.Set(std::string(n), {}, false);
  });
}

bool Holds(const NameSet* set, std::string_view name) {
  return set != nullptr && set->Contains(name);
}

}  // namespace

// The view points into the settings record, so it must not outlive the record or a change of this
// option.
std::string_view UnformattedContentDelimiter(const FormatSettings& settings) {
  const std::optional<std::string>& d = settings.HtmlUnformattedContentDelimiter;
  if (!d || base::TrimAsciiSpace(*d).empty()) return {};
  return *d;
}

const NameSet& RawContentTags(FormatSettings& settings) {
  if (settings.UnformattedTagCache == nullptr) {
    std::unique_ptr<NameSet> set = FormatSettingsSetPool().Get();
    for (std::string_view name : RawTextElements()) set->Set(std::string(name), {}, false);
    AddTrimmed(settings.HtmlContentUnformatted.get(), *set);
    AddTrimmed(settings.HtmlUnformatted.get(), *set);
    settings.UnformattedTagCache = std::move(set);
  }
  return *settings.UnformattedTagCache;
}

bool IsUnformattedTag(const FormatSettings& settings, std::string_view name) {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return false;
  return Holds(settings.HtmlUnformatted.get(), name) ||
         Holds(settings.HtmlContentUnformatted.get(), name);
}

const NameSet& NonIndentingTags(FormatSettings& settings) {
  if (settings.NonIndentingTagCache == nullptr) {
    std::unique_ptr<NameSet> set = FormatSettingsSetPool().Get();
    if (!settings.HtmlIndentInnerHtml) set->Set(std::string(kNonIndentingElement), {}, false);
    AddTrimmed(settings.HtmlNonIndentingTags.get(), *set);
    settings.NonIndentingTagCache = std::move(set);
  }
  return *settings.NonIndentingTagCache;
}

bool IsExtraLinerTag(const FormatSettings& settings, std::string_view name, bool is_end) {
  if (settings.HtmlExtraLiners == nullptr) return false;
  std::string buf;
  const std::string_view lower = types::LowerView(base::TrimAsciiSpace(name), buf);
  if (lower.empty()) return false;
  // End tags are looked up with a leading slash: the name " Body " with is_end set is searched as
  // "/body", without it as "body".
  if (!is_end) return settings.HtmlExtraLiners->Contains(lower);
  std::string end_name = "/";
  end_name.append(lower);
  return settings.HtmlExtraLiners->Contains(end_name);
}

}  // namespace phpq::format::html
