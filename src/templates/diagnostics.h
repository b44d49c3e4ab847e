#pragma once

// Diagnostics of a template: the structure of its tags (unknown directives,
// blocks not closed or closed by the wrong end word, the rules of extends
// and of the parent call, text a child template throws away), then the
// names inside its tags and prints (unknown variables, filters, functions).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::templates {

// Lines are zero-based and count line feeds; characters count UTF-16 code
// units from the start of the line, as the protocol's positions do.
struct TemplateDiagnostic {
  int32_t StartLine = 0;
  int32_t StartCharacter = 0;
  int32_t EndLine = 0;
  int32_t EndCharacter = 0;
  int Severity = 1;  // 1 error, 2 warning
  std::string_view Source;
  std::string_view Code;
  std::string Message = {};
};

// The names the caller knows for a template.
struct KnownNames {
  std::vector<std::string> variables = {};  // any case
  std::vector<std::string> filters = {};    // registered, compared as written
  std::vector<std::string> functions = {};  // registered, compared as written
  std::vector<std::string> blocks = {};     // registered directives, any case
};

// Which expression checks run; an absent switch counts as on.
struct TemplateChecks {
  std::optional<bool> variables = {};
  std::optional<bool> filters = {};
  std::optional<bool> functions = {};
};

// The tag diagnostics then the expression diagnostics of text. Never fails.
std::vector<TemplateDiagnostic> DiagnoseTemplate(std::string_view text, const KnownNames& names,
                                                 const TemplateChecks& checks = {});

// The tag-structure pass alone: diagnostics in the order the scan meets
// them, then the blocks left open (outermost first).
std::vector<TemplateDiagnostic> CheckTemplateTags(std::string_view text,
                                                  const std::vector<std::string>& block_names);

// The expression pass alone.
std::vector<TemplateDiagnostic> CheckTemplateExpressions(std::string_view text,
                                                         const KnownNames& names,
                                                         const TemplateChecks& checks = {});

// The offset of the assignment "=" at bracket depth 0 in a "set" or "with"
// body, skipping the "=" of comparison and compound operators; -1 when none.
int64_t FindAssignmentSign(std::string_view text);

// A name that may stand for a variable: letters, digits and "_", not
// starting with a digit, not a reserved word in any case.
bool IsPlainIdentifier(std::string_view text);

}  // namespace phpq::templates
