#include "symbols/symbol.h"

#include <fmt/format.h>

#include <cstring>

#include "base/text.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

bool IsZero(const base::Position& p) {
  return p.StartLine == 0 && p.EndLine == 0 && p.StartPos == 0 && p.EndPos == 0;
}

// The interned lower form of the text last asked for, kept.
class LastLowered {
 public:
  containers::KeyText Lower(std::string_view text) {
    if (!valid_ || text != text_) {
      std::string buf;
      lower_ = types::LowerView(text, buf);
      text_.assign(text);
      valid_ = true;
    }
    return lower_;
  }

 private:
  bool valid_ = false;
  std::string text_;
  containers::KeyText lower_;
};

}  // namespace

SharedText ShareText(std::string_view text) {
  if (!text.empty()) return std::make_shared<const std::string>(text);
  // Owned by no one, so that copying it touches no count: every Symbol
  // starts with it, on every thread at once. Leaked on purpose: Symbols in
  // static storage may outlive it otherwise.
  static const auto* empty = new std::string();
  return SharedText(SharedText(), empty);
}

std::string_view FqcnKey(std::string_view fqcn) {
  std::string buf;
  return containers::InternKey(FqcnKeyOf(fqcn, buf));
}

namespace {

bool HasCapital(std::string_view text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// Eight ASCII bytes with 'A'..'Z' lowered; each byte is below 0x80, so the
// per-byte sums below carry into no neighbour.
uint64_t LowerAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t at_least_a = w + kOnes * (0x80 - 'A');
  const uint64_t above_z = w + kOnes * (0x80 - 'Z' - 1);
  return w | (((at_least_a & ~above_z) & (kOnes * 0x80)) >> 2);
}

// types::LowerText(text) into buf, reusing its storage for ASCII text.
// Eight bytes a step: fully qualified names run to dozens of bytes.
void AssignLower(std::string_view text, std::string& buf) {
  const size_t n = text.size();
  buf.resize(n);
  char* out = buf.data();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if ((w & 0x8080808080808080ULL) != 0) {
      buf = types::LowerText(text);
      return;
    }
    w = LowerAsciiWord(w);
    std::memcpy(out + i, &w, 8);
  }
  for (; i < n; ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      buf = types::LowerText(text);
      return;
    }
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
}

}  // namespace

std::string_view FqcnKeyOf(std::string_view fqcn, std::string& buf) {
  // The rule of FqcnKey, step for step: only an owner part holding an ASCII
  // capital is lowered (types::LowerView), the member part after it is kept.
  if (fqcn.starts_with('$')) return fqcn;
  const size_t p = fqcn.find(kPropertySeparator);
  const std::string_view owner = p == std::string_view::npos ? fqcn : fqcn.substr(0, p + 2);
  if (!HasCapital(owner)) return fqcn;
  AssignLower(owner, buf);
  if (p != std::string_view::npos) buf.append(fqcn.substr(p + 2));
  return buf;
}

bool SymbolRare::Empty() const {
#define PHPQ_SYMBOL_OWN_FIELD_(member, key)
#define PHPQ_SYMBOL_RARE_EMPTY_(member, key) &&member.empty()
  return true PHPQ_SYMBOL_FIELDS(PHPQ_SYMBOL_OWN_FIELD_, PHPQ_SYMBOL_RARE_EMPTY_,
                                 PHPQ_SYMBOL_OWN_FIELD_);
#undef PHPQ_SYMBOL_RARE_EMPTY_
#undef PHPQ_SYMBOL_OWN_FIELD_
}

void Symbol::NormalizeKeys() {
  DropEmptyRare();
  // A range of four zeros means "no position" and is kept as absent, so the
  // identity key is the same before and after a trip through the cache.
  if (pos && IsZero(*pos)) pos.reset();
  // The keys are interned copies, so one scratch text per thread serves
  // every Symbol: most names are too long for a string's inline room.
  thread_local std::string buf;
  fqcn_key = FqcnKeyOf(fqcn, buf);
  // A file's members come one after another with one owner and namespace:
  // the last lowered texts of this thread spare the shared intern table.
  thread_local LastLowered last_namespace, last_owner;
  namespace_lower = last_namespace.Lower(namespace_name);
  name_lower = types::LowerView(name, buf);
  if (!owner_fqcn.empty()) owner_fqcn_lower = last_owner.Lower(owner_fqcn);
}

std::string Symbol::IdentityKey() const {
  char tail[64];
  size_t tail_size = 0;
  if (pos) {
    tail_size = fmt::format_to_n(tail, sizeof tail, "|{}:{}:{}:{}", pos->StartLine, pos->EndLine,
                                 pos->StartPos, pos->EndPos)
                    .size;
  }
  const std::string_view kind_text = String(kind);
  std::string key;
  key.reserve(file.size() + fqcn.size() + kind_text.size() + 2 + tail_size);
  key.append(file).append("|").append(fqcn).append("|").append(kind_text);
  key.append(tail, tail_size);
  return key;
}

SymbolPtr Share(Symbol&& symbol) {
  symbol.NormalizeKeys();
  return std::make_shared<const Symbol>(std::move(symbol));
}

namespace {

// Moves n Symbols into one block and points out[0..n) at them. Each is
// made by moving, never made empty first.
void ShareBlock(Symbol* from, size_t n, SymbolPtr* out) {
  const auto block = std::make_shared<std::vector<Symbol>>();
  block->reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = SymbolPtr(block, &block->emplace_back(std::move(from[i])));
  }
}

}  // namespace

void ShareAll(std::vector<Symbol>&& symbols, std::vector<SymbolPtr>& out) {
  const size_t n = symbols.size();
  if (n == 0) return;
  for (Symbol& s : symbols) s.NormalizeKeys();
  const size_t at = out.size();
  out.reserve(at + n);
  out.resize(at + n);
  ShareBlock(symbols.data(), n, out.data() + at);
  symbols.clear();
}

void ShareByFile(std::span<Symbol> symbols, SymbolPtr* out) {
  size_t first = 0;
  while (first < symbols.size()) {
    size_t last = first + 1;
    while (last < symbols.size() && symbols[last].file == symbols[first].file) ++last;
    ShareBlock(symbols.data() + first, last - first, out + first);
    first = last;
  }
}

std::string IdentityKey(const Symbol* symbol) {
  return symbol == nullptr ? std::string() : symbol->IdentityKey();
}

std::string TypeAliasFqcn(std::string_view scope, std::string_view namespace_name,
                          std::string_view alias) {
  alias = base::TrimAsciiSpace(alias);
  if (alias.empty()) return {};
  std::string out;
  if (!scope.empty()) {
    out.append(scope).append(kScopeSeparator);
  } else {
    std::string_view ns = base::TrimBytes(base::TrimAsciiSpace(namespace_name), "\\");
    if (!ns.empty()) out.append(ns).append("\\");
  }
  out.append(kTypeAliasMarker).append(alias);
  return out;
}

}  // namespace phpq::symbols
