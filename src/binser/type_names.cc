/*
 * Keeps one process-wide map from name to type kind behind a reader-writer lock: registrations
 * hold it exclusively, while lookups in both directions share it.
 */
#include "binser/type_names.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace phpq::binser {
namespace {

struct Registry {
  std::shared_mutex mu;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, types::TypeKind, std::less<>> kind_by_name;
};

Registry& Names() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterTypeNames() {
  for (int k = 0; k < types::kTypeKindCount; ++k) {
    RegisterName(static_cast<types::TypeKind>(k), "");
  }
}

void RegisterName(types::TypeKind kind, std::string_view name) {
  if (name.empty()) name = types::KindName(kind);
  Registry& r = Names();
  std::unique_lock lock(r.mu);
  r.kind_by_name.insert_or_assign(std::string(name), kind);
}

std::optional<std::string> NameOfKind(types::TypeKind kind) {
  Registry& r = Names();
  std::shared_lock lock(r.mu);
  for (const auto& [name, k] : r.kind_by_name) {
    // The map is ordered by name, so a kind registered under both "A" and "B" gives "A". The name
    // is copied out before the lock is released, so later registrations cannot touch it.
    if (k == kind) return name;
  }
  return std::nullopt;
}

base::Result<types::TypeKind> KindByName(std::string_view name) {
  Registry& r = Names();
  std::shared_lock lock(r.mu);
  auto it = r.kind_by_name.find(name);
  if (it == r.kind_by_name.end()) {
    return base::Fail("binser: no type registered under the name \"" + std::string(name) + "\"",
                      base::ErrorKind::kInvalidInput);
  }
  return it->second;
}

void ClearTypeNamesForTest() {
  Registry& r = Names();
  std::unique_lock lock(r.mu);
  r.kind_by_name.clear();
}

}  // namespace phpq::binser
