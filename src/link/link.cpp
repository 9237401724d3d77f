#include "link/link.h"

namespace qx {

std::optional<std::string> Link::answer(const Reply& r) {
  if (r.status == Reply::Status::Closed)
    msgbox_.show(kDisconnectedText, MsgButtons::Ok, MsgIcon::Error);
  if (!r.ok()) return std::nullopt;
  return r.text;
}

std::optional<std::string> Link::sendCommand(const std::string& line) {
  return answer(t_.transact(line));
}

std::optional<std::string> Link::sendBytes(const Bytes& bytes) {
  return answer(t_.transact(bytes));
}

void Link::sendCommandNoWait(const std::string& line) {
  if (t_.sendNoWait(line) == SendResult::Closed)
    msgbox_.show(kDisconnectedText, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace qx
