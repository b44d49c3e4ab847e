#include "debugadapter/dbgp_message.h"

#include <charconv>
#include <pugixml.hpp>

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

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decodes attributes into a record; the first bad integer is remembered.
class Decoder {
 public:
  std::string Text(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).value();
  }
  int64_t Int(const pugi::xml_node& node, const char* name) {
    std::string_view text = node.attribute(name).value();
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return 0;
    if (text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if ((ec != std::errc() || end != text.data() + text.size()) && error_.empty()) {
      error_ = "attribute " + std::string(name) + ": " + QuoteName(node.attribute(name).value()) +
               " is not an integer";
    }
    return value;
  }
  bool Property(const pugi::xml_node& node, int depth, DbgpProperty* out) {
    if (depth > kMaxPropertyDepth) {
      if (error_.empty()) error_ = "property elements nested too deep";
      return false;
    }
    out->name = Text(node, "name");
    out->fullname = Text(node, "fullname");
    out->type = Text(node, "type");
    out->classname = Text(node, "classname");
    out->constant = Text(node, "constant");
    out->children = Int(node, "children");
    out->numchildren = Int(node, "numchildren");
    out->size = Int(node, "size");
    out->page = Int(node, "page");
    out->pagesize = Int(node, "pagesize");
    out->address = Text(node, "address");
    out->key = Text(node, "key");
    out->encoding = Text(node, "encoding");
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        out->value += child.value();
      } else if (child.type() == pugi::node_element &&
                 std::string_view(child.name()) == "property") {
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
    init.appid = d.Text(root, "appid");
    init.idekey = d.Text(root, "idekey");
    init.session = d.Text(root, "session");
    init.thread = d.Text(root, "thread");
    init.parent = d.Text(root, "parent");
    init.language = d.Text(root, "language");
    init.protocol_version = d.Text(root, "protocol_version");
    init.fileuri = d.Text(root, "fileuri");
    message.init = std::move(init);
    return message;
  }
  if (name == "response") {
    if (std::string_view(root.attribute("command").value()) == "eval") {
      DbgpEvalResponse eval;
      eval.command = d.Text(root, "command");
      eval.transaction_id = d.Int(root, "transaction_id");
      if (pugi::xml_node error = root.child("error")) {
        eval.error_code = d.Text(error, "code");
        eval.error_message = error.child("message").text().get();
      }
      if (pugi::xml_node p = root.child("property")) d.Property(p, 1, &eval.property);
      if (!d.error().empty()) {
        return Fail("dbgp parse eval: " + d.error(), base::ErrorKind::kInvalidInput);
      }
      message.eval = std::move(eval);
      return message;
    }
    DbgpResponse r;
    r.command = d.Text(root, "command");
    r.transaction_id = d.Int(root, "transaction_id");
    r.status = d.Text(root, "status");
    r.reason = d.Text(root, "reason");
    r.state = d.Text(root, "state");
    r.id = d.Int(root, "id");
    if (pugi::xml_node error = root.child("error")) {
      r.error_code = d.Text(error, "code");
      r.error_message = error.child("message").text().get();
    }
    if (pugi::xml_node b = root.child("breakpoint")) {
      DbgpBreakpoint bp;
      bp.id = d.Int(b, "id");
      bp.type = d.Text(b, "type");
      bp.state = d.Text(b, "state");
      bp.filename = d.Text(b, "filename");
      bp.lineno = d.Int(b, "lineno");
      r.breakpoint = std::move(bp);
    }
    for (pugi::xml_node s : root.children("stack")) {
      DbgpStackEntry e;
      e.level = d.Int(s, "level");
      e.type = d.Text(s, "type");
      e.filename = d.Text(s, "filename");
      e.lineno = d.Int(s, "lineno");
      e.where = d.Text(s, "where");
      r.stack.push_back(std::move(e));
    }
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

std::optional<DbgpMessage> OversizedReply(std::string_view head, int64_t length) {
  auto attribute = [&](std::string_view name) -> std::optional<std::string> {
    std::string needle = " " + std::string(name) + "=\"";
    size_t at = head.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + needle.size();
    size_t end = head.find('"', start);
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
