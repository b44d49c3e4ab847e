/*
 * Turns the registry's JSON answers into records, and records back into JSON. Both decoders parse
 * the body to a root object, walk down to a list and run a Reader over each element. A reader
 * keeps its first type error and skips the reads after it, so the error is checked once, after the
 * last read. One bad element fails the whole answer, while a missing or null list gives an empty
 * result. Version lists marked as minified are expanded first, so that each version can be decoded
 * on its own.
 */
#include "composer/registry_records.h"

#include <boost/json.hpp>
#include <utility>

namespace phpq::composer {
namespace {

namespace json = boost::json;
using base::Error;
using base::ErrorKind;

// Every decoding failure is invalid input, named by what was wrong.
Error BadAnswer(std::string_view what) {
  return Error("decoding registry answer: " + std::string(what), ErrorKind::kInvalidInput);
}

// Each reader leaves `out` alone when the key is absent or null.
class Reader {
 public:
  // Only a reference is kept, so the object must outlive the reader.
  explicit Reader(const json::object& object) : object_(object) {}

  // Unset while the reads so far have succeeded. Check it after the last read, since the readers
  // themselves return nothing.
  const std::optional<Error>& error() const { return error_; }

  void String(std::string_view key, std::string* out) {
    const json::value* v = Find(key);
    if (!v) return;
    if (!v->is_string()) return TypeError(key, "a string");
    *out = std::string(v->get_string());
  }

  void Integer(std::string_view key, int64_t* out) {
    const json::value* v = Find(key);
    if (!v) return;
    // Boost.JSON yields a signed integer where the number fits and an unsigned one above that, so
    // both are accepted. The unsigned one is capped: 9223372036854775808 is stored as
    // 9223372036854775807 instead of wrapping to a negative count. A number with a fraction or
    // exponent, such as 1.0, parses as a double and is a type error.
    if (v->is_int64()) {
      *out = v->get_int64();
    } else if (v->is_uint64()) {
      *out = static_cast<int64_t>(std::min<uint64_t>(v->get_uint64(), INT64_MAX));
    } else {
      TypeError(key, "an integer");
    }
  }

  void StringList(std::string_view key, std::vector<std::string>* out) {
    const json::value* v = Find(key);
    if (!v) return;
    if (!v->is_array()) return TypeError(key, "a list of strings");
    // The list replaces what was there. A wrong element leaves the ones before it in place, so the
    // output is to be discarded after an error.
    out->clear();
    for (const json::value& e : v->get_array()) {
      if (!e.is_string()) return TypeError(key, "a list of strings");
      out->emplace_back(e.get_string());
    }
  }

  // The entries land in a sorted map, so the order in which the registry lists them is not kept.
  void StringMap(std::string_view key, std::map<std::string, std::string>* out) {
    const json::value* v = Find(key);
    if (!v) return;
    if (!v->is_object()) return TypeError(key, "a map of strings");
    out->clear();
    for (const auto& member : v->get_object()) {
      if (!member.value().is_string()) return TypeError(key, "a map of strings");
      (*out)[std::string(member.key())] = std::string(member.value().get_string());
    }
  }

  // A replacement name, "" for none, or true for abandoned without one.
  void Abandoned(std::string_view key, Abandonment* out) {
    const json::value* v = Find(key);
    if (!v) return;
    // A true sets an empty text, which differs from an unset value; false and an empty string both
    // leave the field as it was.
    if (v->is_bool()) {
      if (v->get_bool()) *out = std::string();
      return;
    }
    if (!v->is_string()) return TypeError(key, "a string or true");
    if (!v->get_string().empty()) *out = std::string(v->get_string());
  }

  void Authors(std::string_view key, std::vector<PackageAuthor>* out) {
    const json::value* v = Find(key);
    if (!v) return;
    if (!v->is_array()) return TypeError(key, "a list of records");
    for (const json::value& e : v->get_array()) {
      if (!e.is_object()) return TypeError(key, "a list of records");
      // The nested reader has an error of its own, which must be copied out or a bad author would
      // go unnoticed. The message then names the author's key, not the list's. Unlike StringList,
      // this reader appends without clearing.
      Reader author(e.get_object());
      PackageAuthor a;
      author.String("name", &a.name);
      author.String("email", &a.email);
      if (author.error_) {
        error_ = author.error_;
        return;
      }
      out->push_back(std::move(a));
    }
  }

 private:
  // Once an error is set, each key counts as absent. That makes the remaining reads do nothing and
  // keeps the first error from being overwritten.
  const json::value* Find(std::string_view key) const {
    if (error_) return nullptr;
    const json::value* v = object_.if_contains(key);
    return (v && !v->is_null()) ? v : nullptr;
  }

  void TypeError(std::string_view key, std::string_view wanted) {
    error_ = BadAnswer("\"" + std::string(key) + "\" is not " + std::string(wanted));
  }

  const json::object& object_;
  std::optional<Error> error_;
};

// Uses the error code form of the parser, so malformed text comes back as a failed result and not
// as an exception. Text left over after the JSON value is an error too.
base::Result<json::object> ParseObject(std::string_view body) {
  boost::system::error_code ec;
  json::value root = json::parse(body, ec);
  if (ec) {
    return base::Fail(BadAnswer(ec.message()));
  }
  if (!root.is_object()) {
    return base::Fail(BadAnswer("not a JSON object"));
  }
  return std::move(root.get_object());
}

// Keys that are absent leave their fields at the defaults, so a version with no license key gets
// an empty list.
base::Result<PackageVersionInfo> DecodeVersion(const json::value& value) {
  if (!value.is_object()) {
    return base::Fail(BadAnswer("a version is not a record"));
  }
  Reader r(value.get_object());
  PackageVersionInfo v;
  r.String("version", &v.version);
  r.String("version_normalized", &v.version_normalized);
  r.StringList("license", &v.license);
  r.String("homepage", &v.homepage);
  r.Authors("authors", &v.authors);
  r.String("description", &v.description);
  r.StringList("keywords", &v.keywords);
  r.StringMap("require", &v.require);
  r.StringMap("require-dev", &v.require_dev);
  r.Abandoned("abandoned", &v.abandoned);
  if (r.error()) return base::Fail(*r.error());
  return v;
}

// The registry's minified lists carry the first version whole and, for each
// later one, only the keys that changed ("__unset" for removed ones).
json::array ExpandMinified(const json::array& versions) {
  json::array expanded;
  json::object current;
  bool first = true;
  for (const json::value& entry : versions) {
    // Passed through unmerged, so that DecodeVersion reports it as an error.
    if (!entry.is_object()) {
      expanded.push_back(entry);
      continue;
    }
    if (first) {
      current = entry.get_object();
      first = false;
    } else {
      for (const auto& member : entry.get_object()) {
        if (member.value().is_string() && member.value().get_string() == "__unset") {
          current.erase(member.key());
        } else {
          current[member.key()] = member.value();
        }
      }
    }
    expanded.push_back(current);
  }
  return expanded;
}

// Leaves the key out when the package is kept up. Otherwise it writes the forms Reader::Abandoned
// accepts, so the output decodes to the same value.
void PutAbandoned(json::object& o, const Abandonment& a) {
  if (!a) return;
  if (a->empty()) {
    o["abandoned"] = true;
  } else {
    o["abandoned"] = *a;
  }
}

json::array StringArray(const std::vector<std::string>& list) {
  json::array out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

json::object StringObject(const std::map<std::string, std::string>& map) {
  json::object out;
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

}  // namespace

base::Result<std::vector<PackageSearchResult>> DecodeSearchResults(std::string_view body) {
  auto root = ParseObject(body);
  if (!root) return base::Fail(root.error());
  std::vector<PackageSearchResult> results;
  const json::value* list = root->if_contains("results");
  // An answer without results is a valid empty search.
  if (!list || list->is_null()) return results;
  if (!list->is_array()) {
    return base::Fail(BadAnswer("\"results\" is not a list"));
  }
  for (const json::value& e : list->get_array()) {
    if (!e.is_object()) {
      return base::Fail(BadAnswer("a search result is not a record"));
    }
    Reader r(e.get_object());
    PackageSearchResult result;
    r.String("name", &result.name);
    r.String("description", &result.description);
    r.String("url", &result.url);
    r.Integer("downloads", &result.downloads);
    r.Integer("favers", &result.favers);
    r.Abandoned("abandoned", &result.abandoned);
    if (r.error()) return base::Fail(*r.error());
    results.push_back(std::move(result));
  }
  return results;
}

base::Result<std::vector<PackageVersionInfo>> DecodePackageVersions(std::string_view body,
                                                                    std::string_view name) {
  auto root = ParseObject(body);
  if (!root) return base::Fail(root.error());
  std::vector<PackageVersionInfo> versions;
  const json::value* packages = root->if_contains("packages");
  if (!packages || packages->is_null()) return versions;
  if (!packages->is_object()) {
    return base::Fail(BadAnswer("\"packages\" is not a map"));
  }
  // The lookup is exact and case-sensitive; versions listed under another name are ignored.
  const json::value* list = packages->get_object().if_contains(name);
  if (!list || list->is_null()) return versions;
  if (!list->is_array()) {
    return base::Fail(BadAnswer("the versions are not a list"));
  }
  const json::value* minified = root->if_contains("minified");
  // With another marker, or none, the list is decoded as it stands.
  bool is_minified = minified && minified->is_string() && minified->get_string() == "composer/2.0";
  json::array expanded = is_minified ? ExpandMinified(list->get_array()) : list->get_array();
  for (const json::value& e : expanded) {
    auto version = DecodeVersion(e);
    if (!version) return base::Fail(version.error());
    versions.push_back(std::move(*version));
  }
  return versions;
}

json::object ToJson(const PackageSearchResult& result) {
  json::object o;
  o["name"] = result.name;
  o["description"] = result.description;
  o["url"] = result.url;
  o["downloads"] = result.downloads;
  o["favers"] = result.favers;
  PutAbandoned(o, result.abandoned);
  return o;
}

json::object ToJson(const PackageVersionInfo& v) {
  json::object o;
  o["version"] = v.version;
  o["version_normalized"] = v.version_normalized;
  o["license"] = StringArray(v.license);
  o["homepage"] = v.homepage;
  json::array authors;
  for (const auto& a : v.authors) {
    json::object author;
    author["name"] = a.name;
    // An empty email is left out, while an empty name is still written.
    if (!a.email.empty()) author["email"] = a.email;
    authors.push_back(std::move(author));
  }
  o["authors"] = std::move(authors);
  o["description"] = v.description;
  o["keywords"] = StringArray(v.keywords);
  o["require"] = StringObject(v.require);
  o["require-dev"] = StringObject(v.require_dev);
  PutAbandoned(o, v.abandoned);
  return o;
}

json::object ToJson(const PackageInfo& info) {
  json::object o;
  o["name"] = info.Name;
  o["description"] = info.Description;
  o["license"] = StringArray(info.License);
  o["homepage"] = info.Homepage;
  // Always present here: "" when kept up, true or the replacement otherwise.
  if (!info.Abandoned) {
    o["abandoned"] = "";
  } else if (info.Abandoned->empty()) {
    o["abandoned"] = true;
  } else {
    o["abandoned"] = *info.Abandoned;
  }
  json::array versions;
  // These nested records omit the abandoned key when it is unset, unlike the package record around
  // them.
  for (const auto& v : info.Versions) versions.push_back(ToJson(v));
  o["versions"] = std::move(versions);
  return o;
}

}  // namespace phpq::composer
