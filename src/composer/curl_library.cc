#include "composer/curl_library.h"

#include <dlfcn.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>

#include <string>

namespace phpq::composer {
namespace {

template <class F>
void Bind(void* handle, const char* name, F& entry, std::string& missing) {
  entry = reinterpret_cast<F>(dlsym(handle, name));
  if (entry == nullptr && missing.empty()) missing = name;
}

// The process starts OpenSSL without its configuration file, which the
// digests need nothing from (base/sha256.cc). TLS follows the system's
// settings, so the file is read here, once, as OpenSSL itself would read it,
// before libcurl starts OpenSSL; libcurl's own request to read it is then
// already met.
void LoadOpenSslConfig() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  OPENSSL_load_builtin_modules();
  CONF_modules_load_file(nullptr, nullptr,
                         CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE |
                             CONF_MFLAGS_IGNORE_RETURN_CODES);
}

base::Result<const CurlLibrary*> LoadOnce() {
  auto library = OpenCurlLibrary(kCurlSoname);
  if (!library) return base::Fail(library.error());
  static const CurlLibrary loaded = *library;
  LoadOpenSslConfig();
  if (loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return base::Fail(std::string("cannot initialise ") + kCurlSoname, base::ErrorKind::kIo);
  }
  return &loaded;
}

}  // namespace

base::Result<CurlLibrary> OpenCurlLibrary(const char* soname) {
  // Kept open for the life of the process: its handles and threads may
  // outlive any one caller.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return base::Fail(std::string("cannot load ") + soname +
                          " (install libcurl4): " + (why != nullptr ? why : "unknown reason"),
                      base::ErrorKind::kIo);
  }
  CurlLibrary lib{};
  std::string missing;
  Bind(handle, "curl_global_init", lib.global_init, missing);
  Bind(handle, "curl_share_init", lib.share_init, missing);
  Bind(handle, "curl_share_setopt", lib.share_setopt, missing);
  Bind(handle, "curl_share_cleanup", lib.share_cleanup, missing);
  Bind(handle, "curl_easy_init", lib.easy_init, missing);
  Bind(handle, "curl_easy_setopt", lib.easy_setopt, missing);
  Bind(handle, "curl_easy_perform", lib.easy_perform, missing);
  Bind(handle, "curl_easy_getinfo", lib.easy_getinfo, missing);
  Bind(handle, "curl_easy_strerror", lib.easy_strerror, missing);
  Bind(handle, "curl_easy_cleanup", lib.easy_cleanup, missing);
  if (!missing.empty()) {
    dlclose(handle);
    return base::Fail(std::string("cannot use ") + soname + ": it has no " + missing,
                      base::ErrorKind::kIo);
  }
  return lib;
}

base::Result<const CurlLibrary*> Curl() {
  static const base::Result<const CurlLibrary*> once = LoadOnce();
  return once;
}

}  // namespace phpq::composer
