/*
 * Turns the XML packets Xdebug sends into plain structs. ParseMessage has PayloadToUtf8 bring the
 * bytes to UTF-8, loads them with pugixml, then chooses the struct by the root element and, for a
 * response, by its command. A Decoder copies attributes and nested properties and keeps the first
 * error it meets, so ParseMessage looks at it once at the end instead of after each field.
 * OversizedReply works without the XML parser, because it gets only the start of a packet.
 */
#include "debugadapter/dbgp_message.h"

#include <charconv>
#include <pugixml.hpp>

#include "base/text.h"
#include "debugadapter/text.h"
#include "debugadapter/xml_charset.h"

namespace phpq::debugadapter {

namespace {

using base::Fail;

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each element's attributes, one per member of the same name.
#define DBGP_INIT_ATTRIBUTES(X) \
  X(appid) X(idekey) X(session) X(thread) X(parent) X(language) X(protocol_version) X(fileuri)
#define DBGP_RESPONSE_ATTRIBUTES(X) X(command) X(transaction_id) X(status) X(reason) X(state) X(id)
#define DBGP_EVAL_RESPONSE_ATTRIBUTES(X) X(command) X(transaction_id)
#define DBGP_BREAKPOINT_ATTRIBUTES(X) X(id) X(type) X(state) X(filename) X(lineno)
#define DBGP_STACK_ENTRY_ATTRIBUTES(X) X(level) X(type) X(filename) X(lineno) X(where)
// clang-format off
#define DBGP_PROPERTY_ATTRIBUTES(X)                                                         \
  X(name) X(fullname) X(type) X(classname) X(constant) X(children) X(numchildren) X(size) \
  X(page) X(pagesize) X(address) X(key) X(encoding)
// clang-format on

// Decodes attributes into a record; the first bad integer is remembered.
class Decoder {
 public:
  // An absent attribute reads as empty text or 0.
  void Attribute(const pugi::xml_node& node, const char* name, std::string* out) {
    *out = node.attribute(name).value();
  }
  // Blank text reads as 0 without an error. Text that is not wholly a number, such as 12x, or one
  // outside int64_t records an error; the caller has to look at error(), as the value alone does
  // not show it.
  void Attribute(const pugi::xml_node& node, const char* name, int64_t* out) {
    std::string_view text = base::TrimJsonSpace(node.attribute(name).value());
    *out = 0;
    if (text.empty()) return;
    // from_chars accepts a minus sign but not a plus sign.
    if (text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    if ((ec != std::errc() || end != text.data() + text.size()) && error_.empty()) {
      error_ = "attribute " + std::string(name) + ": " + QuoteName(node.attribute(name).value()) +
               " is not an integer";
    }
  }

// One token gives both the XML name and the member, so an X(...) entry needs a member of that
// exact name; the member's type then picks the text or the integer overload.
#define DBGP_READ_ATTRIBUTE_(member) Attribute(node, #member, &out->member);
#define DBGP_ATTRIBUTE_READER_(Type, ATTRIBUTES) \
  void Attributes(const pugi::xml_node& node, Type* out) { ATTRIBUTES(DBGP_READ_ATTRIBUTE_) }
  DBGP_ATTRIBUTE_READER_(DbgpInit, DBGP_INIT_ATTRIBUTES)
  DBGP_ATTRIBUTE_READER_(DbgpResponse, DBGP_RESPONSE_ATTRIBUTES)
  DBGP_ATTRIBUTE_READER_(DbgpEvalResponse, DBGP_EVAL_RESPONSE_ATTRIBUTES)
  DBGP_ATTRIBUTE_READER_(DbgpBreakpoint, DBGP_BREAKPOINT_ATTRIBUTES)
  DBGP_ATTRIBUTE_READER_(DbgpStackEntry, DBGP_STACK_ENTRY_ATTRIBUTES)
  DBGP_ATTRIBUTE_READER_(DbgpProperty, DBGP_PROPERTY_ATTRIBUTES)
#undef DBGP_ATTRIBUTE_READER_
#undef DBGP_READ_ATTRIBUTE_

  // The error child's code and message, when there is one.
  void Error(const pugi::xml_node& node, std::string* code, std::string* message) {
    if (pugi::xml_node error = node.child("error")) {
      Attribute(error, "code", code);
      *message = error.child("message").text().get();
    }
  }

  // Reads a property and its nested ones by recursion. Callers start at depth 1, so with a limit
  // of 64 the 64th level is read and the 65th stops the walk; false then passes up through the
  // levels at once.
  bool Property(const pugi::xml_node& node, int depth, DbgpProperty* out) {
    if (depth > kMaxPropertyDepth) {
      if (error_.empty()) error_ = "property elements nested too deep";
      return false;
    }
    Attributes(node, out);
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        // Text may come in several pieces around child elements and CDATA sections, so the pieces
        // are appended in document order.
        out->value += child.value();
      } else if (child.type() == pugi::node_element &&
                 std::string_view(child.name()) == "property") {
        // The child is decoded in place. The pointer to back() stays valid during the call, since
        // this vector grows again only on a later turn of the loop.
        out->properties.emplace_back();
        if (!Property(child, depth + 1, &out->properties.back())) return false;
      }
    }
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace

base::Result<std::string> PayloadToUtf8(std::string_view payload) {
  if (IsValidUtf8(payload)) return std::string(payload);
  std::string declared = DeclaredEncoding(payload);
  if (declared.empty()) return std::string(payload);  // UTF-8 by default, read as it is
  auto encoding = EncodingForLabel(declared);
  // Only bytes that are not valid UTF-8 get this far, so an unknown label is an error rather than
  // a reason to pass them on.
  if (!encoding) {
    return Fail("unknown encoding " + QuoteName(declared), base::ErrorKind::kInvalidInput);
  }
  return ConvertToUtf8(payload, *encoding);
}

base::Result<DbgpMessage> ParseMessage(std::string_view payload) {
  if (payload.empty()) return Fail("dbgp parse: empty payload", base::ErrorKind::kInvalidInput);
  auto text = PayloadToUtf8(payload);
  if (!text) return Fail(base::Wrap(text.error(), "dbgp parse"));
  pugi::xml_document doc;
  // Default parsing: no DTD, so no entity of the document's own is expanded.
  pugi::xml_parse_result parsed =
      doc.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return Fail(std::string("dbgp parse: ") + parsed.description() + " at offset " +
                    std::to_string(parsed.offset),
                base::ErrorKind::kInvalidInput);
  }
  pugi::xml_node root = doc.document_element();
  std::string_view name = root.name();
  Decoder d;
  DbgpMessage message;
  if (name == "init") {
    DbgpInit init;
    // The members of DbgpInit are all text, so no integer error can arise and error() needs no
    // check here.
    d.Attributes(root, &init);
    message.init = std::move(init);
    return message;
  }
  if (name == "response") {
    if (std::string_view(root.attribute("command").value()) == "eval") {
      DbgpEvalResponse eval;
      d.Attributes(root, &eval);
      d.Error(root, &eval.error_code, &eval.error_message);
      if (pugi::xml_node p = root.child("property")) d.Property(p, 1, &eval.property);
      if (!d.error().empty()) {
        return Fail("dbgp parse eval: " + d.error(), base::ErrorKind::kInvalidInput);
      }
      message.eval = std::move(eval);
      return message;
    }
    DbgpResponse r;
    d.Attributes(root, &r);
    d.Error(root, &r.error_code, &r.error_message);
    if (pugi::xml_node b = root.child("breakpoint")) d.Attributes(b, &r.breakpoint.emplace());
    for (pugi::xml_node s : root.children("stack")) d.Attributes(s, &r.stack.emplace_back());
    for (pugi::xml_node p : root.children("property")) {
      r.properties.emplace_back();
      if (!d.Property(p, 1, &r.properties.back())) break;
    }
    if (!d.error().empty()) {
      return Fail("dbgp parse response: " + d.error(), base::ErrorKind::kInvalidInput);
    }
    message.response = std::move(r);
    return message;
  }
  return Fail("dbgp parse: unknown root element " + QuoteName(name),
              base::ErrorKind::kInvalidInput);
}

// For example, a head with command="stack_get" transaction_id="7" gives an error reply with that
// command and id 7. Without a whole, readable id no waiting command can be found, and the result
// is empty.
std::optional<DbgpMessage> OversizedReply(std::string_view head, int64_t length) {
  auto attribute = [&](std::string_view name) -> std::optional<std::string> {
    // The leading space keeps a name from matching the end of a longer one, as id would in
    // transaction_id.
    std::string needle = " " + std::string(name) + "=\"";
    size_t at = head.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + needle.size();
    size_t end = head.find('"', start);
    // A value cut off by the end of the head has no closing quote and is refused, so a partial 12
    // is not taken for the id 1234.
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(head.substr(start, end - start));
  };
  auto id_text = attribute("transaction_id");
  if (!id_text) return std::nullopt;
  int64_t id = 0;
  auto [end, ec] = std::from_chars(id_text->data(), id_text->data() + id_text->size(), id);
  if (ec != std::errc() || end != id_text->data() + id_text->size()) return std::nullopt;
  DbgpResponse r;
  r.command = attribute("command").value_or("");
  r.transaction_id = id;
  r.error_code = "999";
  r.error_message = "reply of " + std::to_string(length) + " bytes is over the 64 MiB limit";
  DbgpMessage message;
  message.response = std::move(r);
  return message;
}

}  // namespace phpq::debugadapter
