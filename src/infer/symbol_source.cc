#include "infer/symbol_source.h"

#include <atomic>

#include "base/text.h"

namespace phpq::infer {

uint64_t SymbolSource::NextSourceId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<SymbolPtr> SymbolSource::DirectSubtypes(std::string_view name) const {
  while (name.starts_with('\\')) name.remove_prefix(1);
  std::vector<SymbolPtr> all;
  AllTo(all);
  std::vector<SymbolPtr> out;
  for (SymbolPtr& s : all) {
    if (s == nullptr || !symbols::IsClassLike(s->kind)) continue;
    bool names = false;
    for (const auto* list : {&s->extends, &s->implements, &s->used_traits}) {
      for (std::string_view parent : *list) {
        while (parent.starts_with('\\')) parent.remove_prefix(1);
        if (base::EqualsAsciiFold(parent, name)) names = true;
      }
    }
    if (names) out.push_back(std::move(s));
  }
  return out;
}

SymbolPtr SymbolLookup::Lookup(std::string_view name) const {
  return source_ != nullptr ? source_->Lookup(name) : nullptr;
}

std::vector<SymbolPtr> SymbolLookup::LookupAll(std::string_view name) const {
  return source_ != nullptr ? source_->LookupAll(name) : std::vector<SymbolPtr>{};
}

SymbolPtr SymbolLookup::LookupByShortName(std::string_view name) const {
  return source_ != nullptr ? source_->LookupByShortName(name) : nullptr;
}

const std::vector<SymbolPtr>& SymbolLookup::All() {
  if (!cached_) {
    all_.clear();
    if (source_ != nullptr) source_->AllTo(all_);
    cached_ = true;
  }
  return all_;
}

void SymbolLookup::Release() {
  all_.clear();
  all_.shrink_to_fit();
  cached_ = false;
}

}  // namespace phpq::infer
