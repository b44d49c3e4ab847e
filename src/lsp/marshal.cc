/*
 * Defines the non-template MarshalPayload overloads, which turn a JSON value or a list of protocol
 * records into JSON text. The list overloads hand a pointer to MarshalRecordList, which writes the
 * array and returns a writer error as a failure.
 */
#include "lsp/marshal.h"

namespace phpq::lsp {

base::Result<std::string> MarshalPayload(const boost::json::value& value) {
  json::Writer w;
  json::WriteValue(w, value);
  return w.Take();
}

base::Result<std::string> MarshalPayload(const std::vector<CodeAction>& list) {
  return MarshalRecordList(&list);
}
base::Result<std::string> MarshalPayload(const std::vector<DocumentSymbol>& list) {
  return MarshalRecordList(&list);
}
base::Result<std::string> MarshalPayload(const std::vector<CodeLens>& list) {
  return MarshalRecordList(&list);
}
base::Result<std::string> MarshalPayload(const std::vector<InlayHint>& list) {
  return MarshalRecordList(&list);
}

// An absent list becomes a null pointer and so "[]". Without these overloads the generic optional
// template would be chosen and give "null".
base::Result<std::string> MarshalPayload(const std::optional<std::vector<CodeAction>>& list) {
  return MarshalRecordList(list ? &*list : nullptr);
}
base::Result<std::string> MarshalPayload(const std::optional<std::vector<DocumentSymbol>>& list) {
  return MarshalRecordList(list ? &*list : nullptr);
}
base::Result<std::string> MarshalPayload(const std::optional<std::vector<CodeLens>>& list) {
  return MarshalRecordList(list ? &*list : nullptr);
}
base::Result<std::string> MarshalPayload(const std::optional<std::vector<InlayHint>>& list) {
  return MarshalRecordList(list ? &*list : nullptr);
}

}  // namespace phpq::lsp
