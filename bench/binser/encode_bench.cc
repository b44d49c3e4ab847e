// Encoding and decoding 200 000 realistic Symbols: the binser stream at
// levels 0 and 2 beside JSON of the same records (encoding: ToJson, built on
// Boost.JSON values, then serialize; decoding: Boost.JSON parse, then
// value_to), all in one run. Counters give MB/s of the stream or text and
// records per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "binser/json.h"
#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "typecache/records.h"

namespace phpq::binser {
namespace {

// Builds one fixed set of Symbols and measures how fast it goes to and from the binser stream and
// JSON. Symbols() makes the records on first use and keeps them for the whole run, so each
// benchmark handles the same data. The encoders write into a fresh buffer on each iteration; the
// decoders prepare their input before the timed loop and build new records from it each time.
// Report() turns the size of one output into rates. JSON decoding goes through FromJson, which
// recurses over the bound fields and is reached from Boost.JSON by way of tag_invoke.
constexpr int kSymbols = 200000;

class VectorSink final : public ByteSink {
 public:
  // Accepts the whole span on each call, so the returned count equals the length passed in; bytes
  // from successive calls are appended in order.
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t> bytes_;
};

// The static local is filled once, on the first call. The benchmarks call this ahead of their
// timed loops, so building the records is not measured.
const std::vector<symbols::Symbol>& Symbols() {
  static const std::vector<symbols::Symbol> all = [] {
    std::vector<symbols::Symbol> out;
    out.reserve(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
      symbols::Symbol s;
      s.kind = symbols::SymbolKind::kMethod;
      s.name = "handleRequest" + std::to_string(i % 977);
      // Fifty consecutive symbols share an owner and a file: 0 to 49 belong to Controller0, 50 to
      // Controller1, which makes 4000 owners in all. Method names repeat every 977 symbols, so the
      // data holds both repeated and distinct strings.
      s.owner_fqcn = "App\\Http\\Controllers\\Controller" + std::to_string(i / 50);
      s.fqcn = s.owner_fqcn + "::" + s.name;
      s.namespace_name = "App\\Http\\Controllers";
      s.file = "/srv/app/src/Http/Controllers/Controller" + std::to_string(i / 50) + ".php";
      s.pos = lexer::Position{i % 4000 + 1, i % 4000 + 12, i * 40, i * 40 + 380};
      s.visibility = symbols::Visibility::kPublic;
      // A symbol has one to four parameters: i = 3 gives $arg0 to $arg3, of which $arg2 and $arg3
      // have the default "null".
      for (int p = 0; p < 1 + i % 4; ++p) {
        symbols::ParamInfo param;
        param.name = "$arg" + std::to_string(p);
        param.type = p % 2 ? "?string" : "array<int, Request>";
        param.has_default = p > 1;
        param.default_value = p > 1 ? "null" : "";
        s.params.push_back(std::move(param));
      }
      s.return_type = "Response|null";
      s.doc = phpq::symbols::ShareText(
          "/**\n * Handles one request and returns the response.\n * @param array $arg0\n */");
      types::TemplateParam t;
      t.name = "T";
      t.bound = types::MakeClassType("App\\Model");
      s.mutable_templates().push_back(t);
      types::GenericRef ref;
      ref.fqcn = "App\\Base";
      ref.args = {types::MakeUnionType({types::IntType(), types::NullType()}),
                  types::MakeArrayType(types::MakeClassType("App\\Item"))};
      s.mutable_generic_extends().push_back(std::move(ref));
      // Called once the names and the other fields are set, as the last step before the record is
      // stored.
      s.NormalizeKeys();
      out.push_back(std::move(s));
    }
    return out;
  }();
  return all;
}

// The argument bytes is the size of one iteration's output, not a running total; the
// multiplication by the iteration count happens here.
void Report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSymbols, benchmark::Counter::kIsRate);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_BinserEncode(benchmark::State& state) {
  RegisterTypeNames();
  const auto& symbols = Symbols();
  const unsigned level = static_cast<unsigned>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    VectorSink sink;
    // The sink is new in each iteration, so streams do not pile up. Reserving 64 MiB keeps the
    // vector from reallocating and copying while the output is no larger than that; the
    // reservation itself is part of the timed loop.
    sink.bytes_.reserve(64 << 20);
    // A Status that tests true holds an error. The benchmark is then marked as skipped and left
    // without a report.
    if (Status failed = WriteStream(sink, symbols, level, true)) {
      state.SkipWithError(failed->message.c_str());
      return;
    }
    bytes = sink.bytes_.size();
    benchmark::DoNotOptimize(sink.bytes_.data());
  }
  Report(state, bytes);
}
// The two Arg values arrive as state.range(0), the stream level. Rates are taken against wall
// time.
BENCHMARK(BM_BinserEncode)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonEncode(benchmark::State& state) {
  const auto& symbols = Symbols();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = boost::json::serialize(ToJson(symbols));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prepares the decoder's input. A failed write gives an empty vector and its message is dropped.
// The move is spelled out because a member of a local object is not moved implicitly on return.
std::vector<uint8_t> Encoded(unsigned level) {
  VectorSink sink;
  if (Status failed = WriteStream(sink, Symbols(), level, true)) return {};
  return std::move(sink.bytes_);
}

void BM_BinserDecode(benchmark::State& state) {
  RegisterTypeNames();
  const std::vector<uint8_t> bytes = Encoded(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    // Source and target are created anew in each iteration, so reading starts at the first byte
    // and the records go into an empty vector. Destroying the decoded records also falls within
    // the measured time.
    MemorySource source(bytes);
    std::vector<symbols::Symbol> back;
    if (Status failed = ReadStream(source, back, true)) {
      state.SkipWithError(failed->message.c_str());
      return;
    }
    benchmark::DoNotOptimize(back.data());
  }
  Report(state, bytes.size());
}
BENCHMARK(BM_BinserDecode)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The JSON reference decoder: the inverse of ToJson over the same bindings,
// for the kinds of values the benchmark's Symbols hold.
namespace json_reference {

// Declared ahead because TypeFromJson and FromJson call each other: a union's members are decoded
// as a vector of types.
template <class T>
void FromJson(const boost::json::value& v, T& out);

// A type is an object whose first member's name is the kind and whose value holds the fields.
// {"ArrayType":{"elem":{"ClassType":{"fqcn":"X"}}}} recurses once for elem and gives an array of
// class X. Null gives an empty Type, and a kind not listed here gives UnknownValue without an
// error. The object must have at least one member, since begin() is dereferenced unchecked.
inline types::Type TypeFromJson(const boost::json::value& v) {
  if (v.is_null()) return {};
  const auto& [kind, fields] = *v.as_object().begin();
  const boost::json::object& f = fields.as_object();
  if (kind == "SimpleType") return types::MakeSimpleType(std::string(f.at("name").as_string()));
  if (kind == "ClassType") return types::MakeClassType(std::string(f.at("fqcn").as_string()));
  if (kind == "ArrayType") return types::MakeArrayType(TypeFromJson(f.at("elem")));
  if (kind == "UnionType") {
    std::vector<types::Type> members;
    FromJson(f.at("types"), members);
    return types::MakeUnionType(std::move(members));
  }
  return types::UnknownValue();
}

template <class T>
void FromJson(const boost::json::value& v, T& out) {
  // The order of the branches matters: bool is also an arithmetic type and has to be caught before
  // the general number case.
  if constexpr (std::is_same_v<T, bool>) {
    out = v.as_bool();
  } else if constexpr (std::is_enum_v<T>) {
    out = static_cast<T>(boost::json::value_to<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_arithmetic_v<T>) {
    out = boost::json::value_to<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = std::string(v.as_string());
  } else if constexpr (TextTraits<T>::value) {
    out = std::string_view(v.as_string());
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    // A string_view owns no bytes, and the parsed JSON value is gone once decoding ends, so the
    // view must point to interned bytes rather than into the value.
    out = types::InternBytes(std::string_view(v.as_string()));
  } else if constexpr (std::is_same_v<T, types::Type>) {
    out = TypeFromJson(v);
  } else if constexpr (std::is_same_v<T, symbols::SharedText>) {
    out = symbols::ShareText(std::string_view(v.as_string()));
  } else if constexpr (OptionalTraits<T>::value) {
    if (v.is_null()) {
      out.reset();
    } else {
      FromJson(v, out.emplace());
    }
  } else if constexpr (VectorTraits<T>::value) {
    const boost::json::array& a = v.as_array();
    // Old elements are dropped first, so the result holds just the array's elements, in their
    // order. The map branch below does not clear: it adds keys or overwrites existing ones.
    out.clear();
    out.reserve(a.size());
    for (const auto& e : a) FromJson(e, out.emplace_back());
  } else if constexpr (TextMapTraits<T>::value) {
    for (const auto& [key, value] : v.as_object()) FromJson(value, out[std::string(key)]);
  } else if constexpr (BoundRecord<T>) {
    const boost::json::object& o = v.as_object();
    ForEachField(out, [&o](const FieldName& field, auto& member) {
      // A field is looked up by its key, or by its member name when the key is empty. Each bound
      // field must be present, because at() throws when a name is missing.
      FromJson(o.at(field.key.empty() ? field.member : field.key), member);
    });
  } else {
    static_assert(kNoEncoding<T>, "no JSON decoding");
  }
}

}  // namespace json_reference
}  // namespace phpq::binser

namespace phpq::symbols {

// Must stay in the namespace of Symbol: Boost.JSON finds it by argument-dependent lookup, and
// value_to on a vector of Symbols calls it for each element.
Symbol tag_invoke(boost::json::value_to_tag<Symbol>, const boost::json::value& v) {
  Symbol s;
  binser::json_reference::FromJson(v, s);
  return s;
}

}  // namespace phpq::symbols

namespace phpq::binser {
namespace {

void BM_JsonDecode(benchmark::State& state) {
  const std::string text = boost::json::serialize(ToJson(Symbols()));
  for (auto _ : state) {
    // Both steps are timed, parsing the text into a JSON value and turning that value into
    // records. The value is a temporary that dies at the end of this statement, before the records
    // do.
    auto back = boost::json::value_to<std::vector<symbols::Symbol>>(boost::json::parse(text));
    benchmark::DoNotOptimize(back.data());
  }
  Report(state, text.size());
}
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace phpq::binser
