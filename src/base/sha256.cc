#include "base/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace phpq::base {
namespace {

// The digest's implementation, fetched once: a digest named through
// EVP_sha256() is looked up in the provider's tables on every call. OpenSSL
// starts without reading its configuration file, which sets nothing a digest
// uses and whose reading keeps about 0.6 MB of the library resident; the
// package registry's client reads it before it starts TLS.
const EVP_MD* Sha256Digest() {
  static const EVP_MD* const md = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return md;
}

}  // namespace

Sha256 Sha256Of(std::string_view bytes) {
  Sha256 out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, Sha256Digest(), nullptr);
  return out;
}

std::string Sha256Hex(const Sha256& digest, size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (size_t i = 0; i < bytes && i < digest.size(); ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace phpq::base
