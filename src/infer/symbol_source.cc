#include "infer/symbol_source.h"

namespace phpq::infer {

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
