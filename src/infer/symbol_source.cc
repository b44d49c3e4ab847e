/*
 * Answers single-symbol lookups for one build from memory: SymbolLookup passes the name to its
 * Memo, which keeps the inner source's answer, null included, up to a limit. SymbolSource hands
 * out the ids and scans for subtypes, and KeptMembers stores member-search answers under a
 * composed key. Kept answers and the symbol list last until Release, after which the source is
 * asked anew.
 */
#include "infer/symbol_source.h"

#include <atomic>

#include "base/text.h"

namespace phpq::infer {

uint64_t SymbolSource::NextSourceId() {
  // Only uniqueness matters, so relaxed order is enough; ids start at 1.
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
    for (const auto* list : {&s->extends(), &s->implements(), &s->used_traits()}) {
      for (std::string_view parent : *list) {
        while (parent.starts_with('\\')) parent.remove_prefix(1);
        if (base::EqualsAsciiFold(parent, name)) names = true;
      }
    }
    // Added after all three lists are read, so a class naming the parent twice appears once and is
    // not moved from too early.
    if (names) out.push_back(std::move(s));
  }
  return out;
}

std::string_view KeptMembers::KeyOf(char kind, std::string_view owner,
                                    std::string_view member) const {
  // The zero byte parts owner from member, so "ab" with "c" and "a" with "bc" differ. The view
  // holds until the next KeyOf call.
  key_.clear();
  key_ += kind;
  key_ += owner;
  key_ += '\0';
  key_ += member;
  return key_;
}

const SymbolPtr* KeptMembers::Find(char kind, std::string_view owner,
                                   std::string_view member) const {
  auto it = kept_.find(KeyOf(kind, owner, member));
  // A pointer to a null SymbolPtr is a kept null answer; nullptr means nothing is kept.
  return it != kept_.end() ? &it->second : nullptr;
}

void KeptMembers::Keep(char kind, std::string_view owner, std::string_view member,
                       SymbolPtr found) {
  if (kept_.size() < kMaxKept) kept_.emplace(KeyOf(kind, owner, member), std::move(found));
}

SymbolPtr SymbolLookup::Memo::Lookup(std::string_view name) const {
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  SymbolPtr s = inner_->Lookup(name);
  if (by_name_.size() < kMaxKept) by_name_.emplace(name, s);
  return s;
}

SymbolPtr SymbolLookup::Memo::LookupByShortName(std::string_view name) const {
  if (auto it = by_short_name_.find(name); it != by_short_name_.end()) return it->second;
  SymbolPtr s = inner_->LookupByShortName(name);
  if (by_short_name_.size() < kMaxKept) by_short_name_.emplace(name, s);
  return s;
}

SymbolPtr SymbolLookup::Lookup(std::string_view name) const {
  return memo_.inner() != nullptr ? memo_.Lookup(name) : nullptr;
}

std::vector<SymbolPtr> SymbolLookup::LookupAll(std::string_view name) const {
  return memo_.inner() != nullptr ? memo_.LookupAll(name) : std::vector<SymbolPtr>{};
}

SymbolPtr SymbolLookup::LookupByShortName(std::string_view name) const {
  return memo_.inner() != nullptr ? memo_.LookupByShortName(name) : nullptr;
}

const std::vector<SymbolPtr>& SymbolLookup::All() {
  if (!cached_) {
    all_.clear();
    if (memo_.inner() != nullptr) memo_.inner()->AllTo(all_);
    cached_ = true;
  }
  return all_;
}

void SymbolLookup::Release() {
  all_.clear();
  all_.shrink_to_fit();
  cached_ = false;
  memo_.Clear();
}

}  // namespace phpq::infer
