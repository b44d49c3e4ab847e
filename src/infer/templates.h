#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// Template names to their types, names compared exactly, in the order they
// were bound.
class TemplateBindingMap {
 public:
  // Without overwrite an existing binding is kept; true when stored.
  bool Insert(std::string_view name, types::Type type, bool overwrite = false);
  // Null when the name has no binding.
  const types::Type* Find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, types::Type>>& Entries() const { return entries_; }
  void Reserve(size_t n) { entries_.reserve(n); }

 private:
  std::vector<std::pair<std::string, types::Type>> entries_;
};

// The bindings a receiver type implies; shared and never changed once made.
struct TemplateBindings {
  std::shared_ptr<const TemplateBindingMap> map;  // null when there are none
  bool empty() const { return map == nullptr || map->empty(); }
};

// Binds `templates` by matching each parameter type against the argument
// type at its position (the first binding of a name wins); a template still
// unbound takes its bound, else mixed. Bindings already in `given` stay.
// Empty without templates.
TemplateBindingMap BindTemplates(std::span<const types::TemplateParam> templates,
                                 std::span<const types::Type> parameter_types,
                                 std::span<const types::Type> argument_types,
                                 TemplateBindingMap given = {});

// The type with bound templates replaced (a binding's own templates too,
// except a name inside its own binding); the very same record when nothing
// changed. Nesting beyond 64 levels is left as it is.
types::Type SubstituteTemplates(const types::Type& type, const TemplateBindingMap& bindings,
                                int depth = 0);

// The bindings that a receiver type (a generic or plain class, nullable or
// with null or false beside it) gives the templates of its class and of
// everything it inherits, the nearest class's first. Cached process-wide by
// the source's id, the class and the argument texts.
TemplateBindings ClassTemplateBindings(const types::Type& receiver, const SymbolSource* source);
// Empties the whole cache; the path of the file whose symbols changed is
// not used to narrow it.
void ClearTemplateBindingsCache(std::string_view path = {});

}  // namespace phpq::infer
