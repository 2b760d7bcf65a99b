// Feeds arbitrary bytes to the readers of the service's replies (sign-in, session check,
// notification list, contract status): a record or an error, never a crash or hang; a record's
// texts are always valid UTF-8 (bad bytes read as U+FFFD), and an error is in the client's own
// words, never the JSON library's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/calls/contract.hpp"
#include "api/calls/notifications.hpp"
#include "api/client_records.hpp"
#include "util/text.hpp"

namespace {

void text(const std::string& s) {
  if (!util::text::is_valid_utf8(s)) std::abort();
}
void text(const std::optional<std::string>& s) {
  if (s) text(*s);
}
template <class T>
void error(const tl::expected<T, std::string>& r) {
  if (!r && (r.error().find("json.exception") != std::string::npos || r.error().empty()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  auto login = api::read_login_response(body);
  error(login);
  if (login) {
    text(login->message);
    text(login->error);
    text(login->redirect);
    text(login->name);
    if (login->mqtt) {
      text(login->mqtt->token);
      text(login->mqtt->host);
    }
  }

  auto status = api::read_auth_status(body);
  error(status);
  if (status) {
    text(status->user_id);
    text(status->name);
  }

  auto list = api::read_notifications_response(body);
  error(list);
  if (list) {
    for (const auto& n : list->notifications) {
      text(n.notification_id);
      text(n.title);
      text(n.content);
      text(n.notification_type);
      text(n.created_at);
    }
  }

  auto contract = api::read_customer_contract_status(body);
  error(contract);
  if (contract) {
    text(contract->user_id);
    text(contract->username);
    for (const auto& b : contract->bindings) {
      text(b.address_id);
      text(b.company_name);
      text(b.city_name);
      text(b.district_name);
      text(b.address);
      text(b.binding_status);
      text(b.contract_status);
      text(b.contract_end_date);
      text(b.responsible_engineer_name);
    }
  }
  return 0;
}
