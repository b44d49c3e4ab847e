#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace phpq::composer {

// The entries of libcurl the HTTP client calls. The programs do not link
// libcurl: it and the libraries it pulls in (TLS, Kerberos, LDAP, SSH and
// more) are loaded when the first request is made, so a run that never asks
// the package registry never maps them.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_share_init) share_init;
  decltype(&curl_share_setopt) share_setopt;
  decltype(&curl_share_cleanup) share_cleanup;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_cleanup) easy_cleanup;
};

// Debian's name of the library (packages libcurl4 and libcurl4-openssl-dev).
inline constexpr char kCurlSoname[] = "libcurl.so.4";

// The library of `soname`, opened and its entries looked up; the error names
// the library and why it could not be used. Each call opens it again.
base::Result<CurlLibrary> OpenCurlLibrary(const char* soname);

// libcurl, loaded and initialised once for the whole process on the first
// call; later calls give the same entries or the same error.
base::Result<const CurlLibrary*> Curl();

}  // namespace phpq::composer
