/*
 * Lends settings records from a process-wide pool and cleans them on return. Acquiring attaches
 * four name sets from a second pool; ending the lease hands the sets back and restores the
 * template values, so the next run starts from defaults.
 */
#include "format/formatconfig/format_settings.h"

#include <utility>

namespace phpq::format {

// Callers pair these with kAlignKeys by index, and swapping two entries would still compile. The
// pointers refer into the given record and are valid only while it lives.
std::array<bool*, 8> AlignSwitches(FormatSettingsValues& v) {
  return {&v.alignConsecutiveInlineComments,
          &v.alignVariableAssignments,
          &v.alignArrayArrows,
          &v.alignMatchArrows,
          &v.alignPropertyHooks,
          &v.alignCSSDeclarations,
          &v.alignJSObjectProperties,
          &v.alignJSVariableAssignments};
}

const FormatSettingsValues& DefaultFormatSettings() {
  static const FormatSettingsValues defaults;
  return defaults;
}

SetPool& FormatSettingsSetPool() {
  // Allocated and never deleted, so no static destructor can tear the pool down while something
  // still uses it at exit.
  static auto* pool = new SetPool(8, 64);
  return *pool;
}

namespace {

// Release: the six sets go back in declaration order, then the template is
// laid over the whole record so nothing of the finished run survives.
bool RecycleSettings(FormatSettings& s) {
  SetPool& sets = FormatSettingsSetPool();
  for (std::unique_ptr<NameSet>* set :
       {&s.HtmlExtraLiners, &s.HtmlUnformatted, &s.HtmlContentUnformatted, &s.HtmlNonIndentingTags,
        &s.UnformattedTagCache, &s.NonIndentingTagCache}) {
    // The two cache sets may be null, since acquiring does not create them.
    if (*set != nullptr) sets.Put(std::move(*set));
  }
  // The cast limits the assignment to the value fields; the set pointers lie outside that base.
  static_cast<FormatSettingsValues&>(s) = DefaultFormatSettings();
  return true;
}

base::Pool<FormatSettings>& SettingsPool() {
  static auto* pool = new base::Pool<FormatSettings>(
      [] { return std::make_unique<FormatSettings>(); }, RecycleSettings);
  return *pool;
}

}  // namespace

FormatSettingsLease AcquireFormatOptions() {
  FormatSettingsLease lease = SettingsPool().Take();
  SetPool& sets = FormatSettingsSetPool();
  lease->HtmlExtraLiners = sets.Get();
  lease->HtmlUnformatted = sets.Get();
  lease->HtmlContentUnformatted = sets.Get();
  lease->HtmlNonIndentingTags = sets.Get();
  return lease;
}

// Assigning an empty lease ends the loan now rather than at the end of the caller's scope.
void ReleaseFormatOptions(FormatSettingsLease& settings) { settings = FormatSettingsLease(); }

}  // namespace phpq::format
