#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "composer/http_client.h"
#include "composer/registry_records.h"

namespace phpq::composer {

using RegistryClock = std::function<std::chrono::steady_clock::time_point()>;

// Where and how the client asks; the defaults are the public registry.
struct RegistrySettings {
  static constexpr std::string_view kDefaultSearchBase = "https://packagist.org/search.json";
  static constexpr std::string_view kDefaultMetadataBase = "https://repo.packagist.org/p2";

  std::string search_base = std::string(kDefaultSearchBase);
  std::string metadata_base = std::string(kDefaultMetadataBase);
  std::chrono::milliseconds timeout{5000};
  RegistryClock clock = [] { return std::chrono::steady_clock::now(); };
};

struct SearchCacheEntry {
  std::vector<PackageSearchResult> Results;
  std::chrono::steady_clock::time_point FetchedAt;
};

struct PackageCacheEntry {
  std::shared_ptr<const PackageInfo> Info;
  std::chrono::steady_clock::time_point FetchedAt;
};

// Asks the Composer package registry for package searches and version
// metadata, keeping answers for five minutes. Shared by request threads; the
// cache lock is never held during a request.
class RegistryClient {
 public:
  static constexpr std::chrono::seconds kMaxAge{300};
  static constexpr size_t kMaxCacheEntries = 256;
  static constexpr size_t kSearchBodyCap = 512 * 1024;
  static constexpr size_t kMetadataBodyCap = 2 * 1024 * 1024;

  explicit RegistryClient(RegistrySettings settings = {});

  // A blank query gives an empty list without a request.
  base::Result<std::vector<PackageSearchResult>> SearchPackages(const std::stop_token& stop,
                                                                std::string_view query);

  // Null when the registry has no such package (404 or no versions listed).
  // A name not of the form vendor/package fails without a request.
  base::Result<std::shared_ptr<const PackageInfo>> FetchPackage(const std::stop_token& stop,
                                                                std::string_view name);

 private:
  template <class Entry>
  void Store(std::map<std::string, Entry>& cache, const std::string& key, Entry entry);

  RegistrySettings settings_;
  HttpClient http_;
  std::mutex mutex_;
  std::map<std::string, SearchCacheEntry> search_cache_;
  std::map<std::string, PackageCacheEntry> package_cache_;
};

// Whether `name` is a Composer package name: vendor/package, each segment of
// ASCII letters, digits, "_", "." and "-", without "..".
bool IsPackageName(std::string_view name);

// The program and version sent as the user agent.
extern const char kRegistryUserAgent[];

}  // namespace phpq::composer
