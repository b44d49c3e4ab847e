/*
 * Condenses a file's symbols and references into values that can be compared to tell whether an
 * edit matters beyond the file itself. SymbolSignature writes one declaration as text,
 * DeclarationsDigest joins those of a whole file, and DeclarationsChanged compares the digest with
 * the one kept for the document. References get a 64-bit hash instead, and writes to global
 * variables a list of names. The digest cache is the only shared state; the other functions depend
 * on their arguments alone.
 */
#include "lsp/projects/document_fingerprints.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "base/text.h"
#include "base/utf8.h"
#include "lsp/versioned_cache.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::lsp::projects {
namespace {

// The standard 64-bit FNV offset basis and prime. Mix applies them in FNV-1a order, xor before
// multiply, and relies on unsigned overflow wrapping.
constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Not versioned: every entry is filed under version 0.
VersionedCache<std::string>& DeclarationDigests() {
  // Allocated once and not deleted, so no destructor runs at exit while another thread might still
  // be using the cache.
  static auto* cache = new VersionedCache<std::string>(CachePolicy{.drop_on_close = true});
  return *cache;
}

void Flag(std::string& out, bool on) { out.push_back(on ? '1' : '0'); }

template <class List>
void AppendSortedNames(std::string& out, const List& names) {
  // Sorting a copy makes `implements B, A` and `implements A, B` both come out as `A,B,`, so
  // reordering a list does not count as a change.
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view name : sorted) {
    out.append(name);
    out.push_back(',');
  }
}

// Unicode simple lower case of UTF-8 text; bytes that start no character
// are kept.
std::string LowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(base::AsciiLower(c)));
      ++i;
      continue;
    }
    const size_t length = base::ValidRuneLength(text, i);
    if (length == 0) {
      // An invalid byte is copied alone and the index moves by one, so the loop always advances
      // and malformed text still yields a stable result.
      out.push_back(text[i]);
      ++i;
      continue;
    }
    size_t decoded = 0;
    base::AppendRune(out, base::LowerRune(base::DecodeRune(text.substr(i, length), &decoded)));
    i += length;
  }
  return out;
}

void Mix(uint64_t& h, unsigned char byte) { h = (h ^ byte) * kFnvPrime; }

void MixInt32(uint64_t& h, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // The low byte goes first whatever the machine's byte order: 258 is mixed as 2, 1, 0, 0. The
  // cast above keeps the shifts well defined for negative values.
  for (int shift = 0; shift < 32; shift += 8) Mix(h, static_cast<unsigned char>(v >> shift));
}

}  // namespace

// Fields are separated by `|` and written even when empty, so a value cannot slide into its
// neighbour's place. Source positions are not written. Null and `use` symbols give an empty
// string, which DeclarationsDigest drops.
std::string SymbolSignature(const symbols::Symbol* s) {
  if (s == nullptr || s->kind == symbols::SymbolKind::kUse) return "";
  std::string out;
  out.reserve(256);
  out.append(symbols::String(s->kind));
  out.push_back('|');
  out.append(s->fqcn);
  out.push_back('|');
  out.append(std::string_view(s->owner_fqcn));
  out.push_back('|');
  out.append(std::string_view(s->namespace_name));
  out.push_back('|');
  out.append(symbols::String(s->visibility));
  out.push_back('|');
  for (bool flag : {s->is_abstract, s->is_final, s->is_static, s->is_readonly, s->is_write_only,
                    s->is_docblock, s->allow_dynamic_properties}) {
    Flag(out, flag);
  }
  out.push_back('|');
  out.append(std::string_view(s->return_type));
  out.push_back('|');
  Flag(out, s->returns_this);
  out.append(std::string_view(s->returns_receiver_method));
  out.push_back('|');
  out.append(std::string_view(s->value));
  out.push_back('|');
  AppendSortedNames(out, s->extends());
  out.push_back('|');
  AppendSortedNames(out, s->implements());
  out.push_back('|');
  AppendSortedNames(out, s->used_traits());
  out.push_back('|');
  AppendSortedNames(out, s->mixins());
  out.push_back('|');
  // Parameters keep their declared order, unlike the name lists above, because callers depend on
  // it. An `int` parameter `a` taken by reference is written as `a:int:001;`.
  for (const symbols::ParamInfo& p : s->params) {
    out.append(p.name);
    out.push_back(':');
    out.append(std::string_view(p.type));
    out.push_back(':');
    Flag(out, p.type_from_docblock);
    Flag(out, p.variadic);
    Flag(out, p.by_ref);
    out.push_back(';');
  }
  return out;
}

std::string DeclarationsDigest(const std::vector<symbols::SymbolPtr>& symbols) {
  std::vector<std::string> signatures;
  signatures.reserve(symbols.size());
  for (const symbols::SymbolPtr& s : symbols) {
    std::string signature = SymbolSignature(s.get());
    if (!signature.empty()) signatures.push_back(std::move(signature));
  }
  // Sorted so that moving a method within its file leaves the digest unchanged.
  std::sort(signatures.begin(), signatures.end());
  std::string out;
  for (const std::string& signature : signatures) {
    if (!out.empty()) out.push_back('\n');
    out.append(signature);
  }
  return out;
}

std::string GlobalWriteNames(const std::vector<symbols::RefEdge>& references) {
  std::vector<std::string_view> names;
  for (const symbols::RefEdge& ref : references) {
    if (ref.kind == symbols::RefKind::kGlobalVarWrite) names.push_back(ref.target_fqcn);
  }
  std::sort(names.begin(), names.end());
  // unique removes only adjacent duplicates and therefore needs the sort before it. The views
  // point into `references`, and the names are copied before returning.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out.push_back(',');
    out.append(name);
  }
  return out;
}

uint64_t ReferenceFingerprint(const std::vector<symbols::RefEdge>& references) {
  uint64_t h = kFnvBasis;
  bool mixed = false;
  for (const symbols::RefEdge& ref : references) {
    // Edges without a position and global variable edges are skipped; writes to globals are
    // covered by GlobalWriteNames. The remaining edges are hashed in the order given, so
    // reordering them normally changes the result.
    if (!ref.pos || ref.kind == symbols::RefKind::kGlobalVar ||
        ref.kind == symbols::RefKind::kGlobalVarWrite) {
      continue;
    }
    mixed = true;
    Mix(h, static_cast<unsigned char>(ref.kind));
    // Lowering is done only when the edge carries no lower-case name. The string needs a variable
    // of its own because `target` may be a view into it.
    const std::string lowered = ref.target_fqcn_lower.empty() ? LowerText(ref.target_fqcn) : "";
    const std::string_view target = ref.target_fqcn_lower.empty()
                                        ? std::string_view(lowered)
                                        : std::string_view(ref.target_fqcn_lower);
    for (char c : target) Mix(h, static_cast<unsigned char>(c));
    // The zero byte ends the name, so that its last bytes cannot be confused with the position
    // that follows.
    Mix(h, 0);
    MixInt32(h, ref.pos->StartLine);
    MixInt32(h, ref.pos->StartPos);
  }
  return mixed ? h : 0;
}

bool WouldDropDeclarations(std::string_view path, const parsecache::ParsedFile& parsed,
                           const std::vector<symbols::SymbolPtr>& indexed) {
  // Only a parse with errors can lose declarations by accident; after a clean parse a missing
  // symbol counts as removed. If `Foo` and `Foo::bar` are indexed and a half-typed file yields
  // only `Foo`, the answer is true. Names are lowered on both sides, so a change of case alone is
  // not a loss.
  if (parsed.errors.empty() || indexed.empty()) return false;
  std::unordered_set<std::string> collected;
  for (const symbols::Symbol& s : symbols::CollectFileSymbols(path, parsed.root)) {
    if (!s.fqcn.empty()) collected.insert(LowerText(s.fqcn));
  }
  return std::ranges::any_of(indexed, [&](const symbols::SymbolPtr& s) {
    return s && !s->fqcn.empty() && !collected.contains(LowerText(s->fqcn));
  });
}

bool DeclarationsChanged(const DocumentStore& documents, std::string_view key,
                         std::string_view digest) {
  // An empty digest comes from a file without any signatures. Returning early reports no change
  // and leaves the kept digest as it was.
  if (key.empty() || digest.empty()) return false;
  return DeclarationDigests().PutIf(
      documents, key, {0, std::make_shared<const std::string>(digest)}, {},
      [&](const VersionedCache<std::string>::Entry& kept) { return *kept.value != digest; });
}

}  // namespace phpq::lsp::projects
