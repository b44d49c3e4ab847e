#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbols/symbol.h"
#include "types/type.h"

namespace phpq::infer {

using symbols::SymbolPtr;

// Argument sets, literal overrides and return-type overrides of PhpStorm
// meta directives; the workspace offers them beside its symbols.
class MetaOverrideProvider {
 public:
  virtual ~MetaOverrideProvider() = default;
  // The type a directive gives a call of `key` (a lower-cased function name,
  // or "class::method") whose argument at `index` is the string `text`.
  virtual std::optional<types::Type> OverrideType(std::string_view key, int64_t index,
                                                  std::string_view text) const {
    (void)key;
    (void)index;
    (void)text;
    return std::nullopt;
  }
};

// Answers of member searches up class hierarchies (hierarchy.h), kept by a
// source that keeps its lookups' answers: a search asks for the same
// classes and members as the last one that started from the same class.
class KeptMembers {
 public:
  // `kind` tells methods, properties and constants apart.
  const SymbolPtr* Find(char kind, std::string_view owner, std::string_view member) const;
  void Keep(char kind, std::string_view owner, std::string_view member, SymbolPtr found);
  void Clear() { kept_.clear(); }

 private:
  // Past this many answers searches are not kept any more.
  static constexpr size_t kMaxKept = 1 << 15;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string_view KeyOf(char kind, std::string_view owner, std::string_view member) const;

  mutable std::string key_;  // room for the key asked last
  std::unordered_map<std::string, SymbolPtr, NameHash, std::equal_to<>> kept_;
};

// The declarations type inference may ask about. Implementations must be safe
// for concurrent readers: one graph build asks from its own thread, and many
// builds may run at once.
class SymbolSource {
 public:
  // Every source made, copied or assigned to takes an id no other source had,
  // so what is cached under one never answers for another.
  SymbolSource() : id_(NextSourceId()) {}
  SymbolSource(const SymbolSource&) : id_(NextSourceId()) {}
  SymbolSource& operator=(const SymbolSource&) {
    id_ = NextSourceId();
    return *this;
  }
  virtual ~SymbolSource() = default;
  // The key of what caches keep for this source's symbols.
  virtual uint64_t SourceId() const { return id_; }
  virtual std::vector<SymbolPtr> All() const = 0;
  // Appends every symbol to list and returns it.
  virtual std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const = 0;
  // Classes, functions and constants by name, members by "Owner::name",
  // type aliases by their alias key; null when unknown.
  virtual SymbolPtr Lookup(std::string_view name) const = 0;
  virtual std::vector<SymbolPtr> LookupAll(std::string_view name) const = 0;
  // A class-like by the text after the last backslash of its name.
  virtual SymbolPtr LookupByShortName(std::string_view name) const = 0;
  // The class-likes that name `name` in their extends, implements or used
  // traits. This scans every symbol; indexes answer from their own lists.
  virtual std::vector<SymbolPtr> DirectSubtypes(std::string_view name) const;
  // The same object as a meta provider; null when it offers none.
  virtual const MetaOverrideProvider* AsMeta() const { return nullptr; }
  // Where member searches keep their answers: only a source whose lookups
  // give the same answer for as long as it keeps them has one.
  virtual KeptMembers* Members() const { return nullptr; }

 private:
  static uint64_t NextSourceId();
  uint64_t id_;
};

// A source for the length of one build: lookups are answered once per name
// and kept, as is the list of all symbols, until the build ends. Every
// lookup of a workspace goes through its indexes' locks, and a build asks
// for the same classes and members again and again. One build's thread
// uses it.
class SymbolLookup {
 public:
  explicit SymbolLookup(const SymbolSource* source) : memo_(source) {}
  SymbolLookup(const SymbolLookup&) = delete;
  SymbolLookup& operator=(const SymbolLookup&) = delete;

  // The memoising view, to hand to the hierarchy and member searches; null
  // without a source.
  const SymbolSource* Source() const { return memo_.inner() != nullptr ? &memo_ : nullptr; }
  SymbolPtr Lookup(std::string_view name) const;
  std::vector<SymbolPtr> LookupAll(std::string_view name) const;
  SymbolPtr LookupByShortName(std::string_view name) const;
  const std::vector<SymbolPtr>& All();
  // Drops the kept list and the kept answers.
  void Release();

 private:
  class Memo final : public SymbolSource {
   public:
    explicit Memo(const SymbolSource* inner) : inner_(inner) {}
    const SymbolSource* inner() const { return inner_; }
    // The inner source's id: what caches keep for it serves this view too.
    uint64_t SourceId() const override { return inner_->SourceId(); }
    std::vector<SymbolPtr> All() const override { return inner_->All(); }
    std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override {
      return inner_->AllTo(list);
    }
    SymbolPtr Lookup(std::string_view name) const override;
    std::vector<SymbolPtr> LookupAll(std::string_view name) const override {
      return inner_->LookupAll(name);
    }
    SymbolPtr LookupByShortName(std::string_view name) const override;
    std::vector<SymbolPtr> DirectSubtypes(std::string_view name) const override {
      return inner_->DirectSubtypes(name);
    }
    const MetaOverrideProvider* AsMeta() const override { return inner_->AsMeta(); }
    KeptMembers* Members() const override { return &members_; }
    void Clear() const {
      by_name_.clear();
      by_short_name_.clear();
      members_.Clear();
    }

   private:
    // Past this many names a build asks the source directly again.
    static constexpr size_t kMaxKept = 1 << 15;
    // Found by the asked view itself: a kept answer costs no copy of its name.
    struct NameHash {
      using is_transparent = void;
      size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Kept = std::unordered_map<std::string, SymbolPtr, NameHash, std::equal_to<>>;
    const SymbolSource* inner_;
    mutable Kept by_name_;
    mutable Kept by_short_name_;
    mutable KeptMembers members_;
  };
  Memo memo_;
  std::vector<SymbolPtr> all_;
  bool cached_ = false;
};

}  // namespace phpq::infer
