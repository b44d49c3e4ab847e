/*
 * Carries Boost.JSON values to and from JSON text, one recursive function for each direction. The
 * ReadField and WriteField overloads at the end plug them into the record codecs, so a member of
 * any shape can sit among typed ones.
 */
#include "json/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace phpq::json {

void WriteValue(Writer& w, const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      w.Null();
      return;
    case boost::json::kind::bool_:
      w.Bool(value.get_bool());
      return;
    case boost::json::kind::int64:
      w.Int(value.get_int64());
      return;
    // Kept apart from int64, which cannot hold values above 9223372036854775807.
    case boost::json::kind::uint64:
      w.Uint(value.get_uint64());
      return;
    case boost::json::kind::double_:
      w.Double(value.get_double());
      return;
    case boost::json::kind::string:
      w.String(value.get_string());
      return;
    case boost::json::kind::array:
      w.BeginArray();
      for (const auto& element : value.get_array()) WriteValue(w, element);
      w.EndArray();
      return;
    case boost::json::kind::object:
      w.BeginObject();
      for (const auto& member : value.get_object()) {
        w.Key(member.key());
        WriteValue(w, member.value());
      }
      w.EndObject();
      return;
  }
}

// A failed read still returns something, such as null, false or a partly filled container, so the
// caller must check r.ok(). Recursion goes through BeginArray and BeginObject, so the reader's
// depth limit bounds it.
boost::json::value ReadValue(Reader& r) {
  switch (r.Peek()) {
    case Kind::kNull:
      r.ReadNull();
      return nullptr;
    case Kind::kTrue:
    case Kind::kFalse: {
      bool b = false;
      r.ReadBool(&b);
      return b;
    }
    case Kind::kNumber: {
      std::string_view text;
      if (!r.ReadNumberText(&text)) return nullptr;
      // Numbers become doubles even when written as integers: 9007199254740993 comes back as
      // 9007199254740992.
      double d = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      // from_chars leaves d untouched for both extremes; strtod tells them apart, giving infinity
      // for 1e400 and zero for 1e-400. It needs a terminated string, hence the copy.
      if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large has no double.
        d = std::strtod(std::string(text).c_str(), nullptr);
        if (std::isinf(d)) {
          r.Fail("number out of range: " + std::string(text));
          return nullptr;
        }
      }
      return d;
    }
    case Kind::kString: {
      std::string s;
      r.ReadString(&s);
      return boost::json::string(s);
    }
    case Kind::kArray: {
      boost::json::array a;
      if (!r.BeginArray()) return nullptr;
      while (r.NextElement()) a.push_back(ReadValue(r));
      return a;
    }
    case Kind::kObject: {
      boost::json::object o;
      if (!r.BeginObject()) return nullptr;
      // A repeated key overwrites the earlier value, so the last one wins.
      std::string key;
      while (r.NextMember(&key)) o[key] = ReadValue(r);
      return o;
    }
    default:
      r.Fail("value expected");
      return nullptr;
  }
}

// Unlike the scalar overloads, a null in the text replaces the old value.
void ReadField(ReadCtx& c, boost::json::value& v) { v = ReadValue(c.r); }

void WriteField(Writer& w, const boost::json::value& v) { WriteValue(w, v); }

}  // namespace phpq::json
