/*
 * Looks up packages in a registry over HTTP and keeps recent answers in two caches, one for
 * searches and one for packages. SearchPackages and FetchPackage follow the same path: trim the
 * input, try the cache, send the request, check the status, decode the body and Store the result.
 * mutex_ is held around cache access but not during the request, so threads that miss on the same
 * key at once each send their own. Errors are returned without being stored.
 */
#include "composer/registry_client.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <utility>

#include "base/text.h"

namespace phpq::composer {
namespace {

using base::ErrorKind;

bool IsNameSegment(std::string_view s) {
  if (s.empty() || s == "." || s.find("..") != std::string_view::npos) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string EscapeQuery(std::string_view query) {
  // The query "a b&c" becomes a%20b%26c, so it cannot end the q parameter early.
  return boost::urls::encode(query, boost::urls::unreserved_chars);
}

std::string EscapeSegment(std::string_view segment) {
  return boost::urls::encode(segment, boost::urls::unreserved_chars);
}

}  // namespace

const char kRegistryUserAgent[] = "phpQuenrix/0.1.0";

bool IsPackageName(std::string_view name) {
  size_t slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  // A second slash fails in IsNameSegment: "a/b/c" leaves "b/c" as its second part.
  return IsNameSegment(name.substr(0, slash)) && IsNameSegment(name.substr(slash + 1));
}

// Members are initialised in the order they are declared, so settings_ must be declared before
// http_, which reads the timeout from it.
RegistryClient::RegistryClient(RegistrySettings settings)
    : settings_(std::move(settings)), http_(kRegistryUserAgent, settings_.timeout) {}

// Drops expired entries and, at the cap, the oldest one.
template <class Entry>
void RegistryClient::Store(std::map<std::string, Entry>& cache, const std::string& key,
                           Entry entry) {
  // The new entry's own time serves as now, read before the entry is moved away below. The caller
  // must hold mutex_.
  auto now = entry.FetchedAt;
  std::erase_if(cache, [&](const auto& item) { return now - item.second.FetchedAt >= kMaxAge; });
  // Replacing an existing key does not grow the map, so nothing is evicted for it.
  if (cache.size() >= kMaxCacheEntries && !cache.contains(key)) {
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->second.FetchedAt < oldest->second.FetchedAt) oldest = it;
    }
    cache.erase(oldest);
  }
  cache[key] = std::move(entry);
}

base::Result<std::vector<PackageSearchResult>> RegistryClient::SearchPackages(
    const std::stop_token& stop, std::string_view query) {
  std::string key(base::TrimAsciiSpace(query));
  if (key.empty()) return std::vector<PackageSearchResult>{};
  {
    std::lock_guard lock(mutex_);
    auto it = search_cache_.find(key);
    if (it != search_cache_.end() && settings_.clock() - it->second.FetchedAt < kMaxAge) {
      return it->second.Results;
    }
  }
  std::string url = settings_.search_base + "?q=" + EscapeQuery(key);
  auto response = http_.Get(url, kSearchBodyCap, stop);
  if (!response) return base::Fail(base::Wrap(response.error(), "searching packages"));
  if (response->status != 200) {
    return base::Fail("searching packages: registry answered status " +
                      std::to_string(response->status));
  }
  auto results = DecodeSearchResults(response->body);
  if (!results) return base::Fail(base::Wrap(results.error(), "searching packages"));
  std::lock_guard lock(mutex_);
  Store(search_cache_, key, SearchCacheEntry{*results, settings_.clock()});
  return results;
}

base::Result<std::shared_ptr<const PackageInfo>> RegistryClient::FetchPackage(
    const std::stop_token& stop, std::string_view raw_name) {
  std::string name(base::TrimAsciiSpace(raw_name));
  if (!IsPackageName(name)) {
    return base::Fail("invalid package name \"" + name + "\"", ErrorKind::kInvalidInput);
  }
  {
    std::lock_guard lock(mutex_);
    auto it = package_cache_.find(name);
    if (it != package_cache_.end() && settings_.clock() - it->second.FetchedAt < kMaxAge) {
      return it->second.Info;
    }
  }
  size_t slash = name.find('/');
  std::string url = settings_.metadata_base + "/" + EscapeSegment(name.substr(0, slash)) + "/" +
                    EscapeSegment(name.substr(slash + 1)) + ".json";
  std::string context = "fetching package \"" + name + "\"";
  auto response = http_.Get(url, kMetadataBodyCap, stop);
  if (!response) return base::Fail(base::Wrap(response.error(), context));
  // A null pointer without an error means the package was not found. It is not cached, so the next
  // call asks again.
  if (response->status == 404) return std::shared_ptr<const PackageInfo>();
  if (response->status != 200) {
    return base::Fail(context + ": registry answered status " + std::to_string(response->status));
  }
  auto versions = DecodePackageVersions(response->body, name);
  if (!versions) return base::Fail(base::Wrap(versions.error(), context));
  if (versions->empty()) return std::shared_ptr<const PackageInfo>();

  auto info = std::make_shared<PackageInfo>();
  info->Name = name;
  // The package-wide fields come from the first version, copied before the vector is moved into
  // Versions.
  const PackageVersionInfo& first = versions->front();
  info->Description = first.description;
  info->License = first.license;
  info->Homepage = first.homepage;
  info->Abandoned = first.abandoned;
  info->Versions = std::move(*versions);
  // The cache and its callers share this one object, so it is made const before it is stored.
  std::shared_ptr<const PackageInfo> shared = std::move(info);
  std::lock_guard lock(mutex_);
  Store(package_cache_, name, PackageCacheEntry{shared, settings_.clock()});
  return shared;
}

}  // namespace phpq::composer
