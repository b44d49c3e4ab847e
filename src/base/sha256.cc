#include "base/sha256.h"

#include <openssl/evp.h>

namespace phpq::base {

Sha256 Sha256Of(std::string_view bytes) {
  Sha256 out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

}  // namespace phpq::base
