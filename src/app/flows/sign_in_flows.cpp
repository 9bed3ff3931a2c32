// Sign-in: the code request, the typed code and the sign-in link.
#include <cctype>

#include "app/flows/account_flows.hpp"
#include "app/worker.hpp"
#include "core/text/case_mapping.hpp"
#include "core/text/utf8.hpp"

namespace vestrel {

namespace {

// Compared against the link's first bytes, with only ASCII letters of the link lower-cased.
constexpr std::string_view kLinkPrefix = "vestrel://auth-callback";

// Maps one hex digit of either case to 0 to 15, and anything else to -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding of one name or value: "+" is a blank, valid percent
// escapes are decoded, anything else stays as it is; the bytes are then read as UTF-8.
std::string form_decode(std::string_view text) {
  // Examples: "a+b" gives "a b", "%41" gives "A", and "%zz" or a trailing "%4" stays as typed.
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // Two hex digits make one byte, high digit first: "%C3" is 12*16+3 = 195.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Percent escapes can form invalid UTF-8; decode_utf8_lossy handles that rather than failing.
  return decode_utf8_lossy(bytes);
}

// Splits on "&", skips empty pieces and splits each piece at its first "=": "a=b=c" gives ("a",
// "b=c") and a bare "x" gives ("x", ""). It appends, so earlier calls' pairs stay first.
void collect_pairs(std::string_view text, std::vector<std::pair<std::string, std::string>>& pairs) {
  while (true) {
    const std::size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs.emplace_back(form_decode(name), form_decode(value));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
}

// True for bytes 0x00 to 0x20, that is, the C0 controls and the blank.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

// The busy state is marked in the constructor and cleared in the destructor.
BusyScope::BusyScope(Worker& worker) : worker_(&worker) { worker.mark_busy(); }
BusyScope::~BusyScope() { worker_->clear_busy(); }

std::optional<std::string> normalized_sign_in_email(std::string_view typed) {
  std::string normalized = to_lower_full(trim_unicode_white_space(typed));
  if (normalized.find('@') == std::string::npos || normalized.size() <= 2) return std::nullopt;
  return normalized;
}

// Example: "123 456" gives "123456". Only ASCII digits are kept; other characters are dropped.
std::string sign_in_code_digits(std::string_view typed) {
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

// The prefix is checked on the raw link, before any clean-up.
std::optional<SignInLink> read_sign_in_link(std::string_view link) {
  if (link.size() < kLinkPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kLinkPrefix.size(); ++i) {
    const char c = link[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kLinkPrefix[i]) return std::nullopt;
  }
  // The URL parser's own clean-up: leading and trailing C0 controls and blanks go, and tabs and
  // line breaks anywhere are skipped.
  std::string cleaned;
  std::string_view whole = link;
  while (!whole.empty() && is_c0_or_space(whole.back())) whole.remove_suffix(1);
  // Tabs and line breaks are removed wherever they occur, so a code split across lines joins back.
  for (const char c : whole) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  std::string_view rest = std::string_view(cleaned).substr(kLinkPrefix.size());
  std::string_view fragment;
  bool has_fragment = false;
  // The fragment is cut off first, so a "?" inside it stays part of the fragment and does not
  // start a query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    has_fragment = true;
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  std::string_view authority_and_path = rest;
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    authority_and_path = rest.substr(0, question);
  }
  SignInLink result;
  // What may follow the host: a port (digits up to 65535), then a path. Anything else does not
  // parse as a URL.
  std::string_view after_host = authority_and_path.substr(0, authority_and_path.find('/'));
  if (!after_host.empty()) {
    if (after_host.front() != ':') return result;
    const std::string_view port = after_host.substr(1);
    // At most five digits, so value stays below 100000 and cannot overflow before the 65535 check.
    // A bare ":" passes with value 0.
    if (port.size() > 5) return result;
    unsigned value = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') return result;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return result;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // Query pairs come before fragment pairs, so in the search below a "code" in the query wins.
  collect_pairs(query, pairs);
  if (has_fragment) collect_pairs(fragment, pairs);
  // An "error" name anywhere wins, even when a "code" is also present.
  for (const auto& pair : pairs) {
    if (pair.first == "error") return result;
  }
  // The first "code" is taken; an empty value still counts as a code.
  for (const auto& pair : pairs) {
    if (pair.first == "code") {
      result.code = pair.second;
      break;
    }
  }
  return result;
}

// An invalid address only sets a notice and opens no busy state. On success, the phase keeps the
// normalized address for the code step.
asio::awaitable<void> send_sign_in_code_task(Worker& worker, std::string email) {
  std::optional<std::string> normalized = normalized_sign_in_email(email);
  if (!normalized) {
    auto hold = worker.shared->lock();
    hold->set_notice("Digite um e-mail válido.", false);
    co_return;
  }
  BusyScope busy(worker);
  // A separate copy is sent, so *normalized is still intact when the phase is written below.
  std::string address = *normalized;
  const auto sent = co_await worker.backend->send_email_code(address);
  // The hold is taken only after the network wait, so no mutex is held across it.
  auto hold = worker.shared->lock();
  if (sent) {
    hold->phase = Phase::AwaitingCode{*normalized};
  } else if (sent.error().kind == BackendError::Offline) {
    hold->set_notice("Sem conexão. Verifique sua internet.", true);
  } else if (sent.error().kind == BackendError::RateLimited) {
    hold->set_notice("Muitas tentativas. Espere um minuto e tente de novo.", false);
  } else {
    hold->set_notice("Não foi possível enviar o código. Tente novamente.", false);
  }
}

// Ignored unless the phase is AwaitingCode. The address comes from that phase, not from the
// command.
asio::awaitable<void> verify_email_code_flow(Worker& worker, std::string code) {
  std::string email;
  {
    auto hold = worker.shared->lock();
    const auto* awaiting = std::get_if<Phase::AwaitingCode>(&hold->phase.value);
    if (awaiting == nullptr) co_return;
    email = awaiting->email;
  }
  std::string digits = sign_in_code_digits(code);
  // Exactly six digits after filtering: "12-34-56" passes, while "1234567" or "12345" gets the
  // notice.
  if (digits.size() != 6) {
    auto hold = worker.shared->lock();
    hold->set_notice("O código tem 6 dígitos.", false);
    co_return;
  }
  BusyScope busy(worker);
  auto signed_in = co_await worker.backend->verify_email_code(email, digits);
  // On success the session's own e-mail is passed on. Opening the vault is awaited inside the busy
  // scope, so the busy state covers it too.
  if (signed_in) {
    std::string session_email = signed_in->email;
    const Uuid user_id = signed_in->user_id;
    co_await worker.flows.open_vault_after_sign_in(worker, std::move(session_email), user_id);
    co_return;
  }
  auto hold = worker.shared->lock();
  if (signed_in.error().kind == BackendError::Offline) {
    hold->set_notice("Sem conexão. Verifique sua internet.", true);
  } else if (signed_in.error().kind == BackendError::RateLimited) {
    hold->set_notice("Muitas tentativas. Espere um minuto e tente de novo.", false);
  } else {
    hold->set_notice("Código incorreto ou expirado.", false);
  }
}

// A link without the prefix is ignored entirely. Any other link asks for the window first, so even
// a failed link brings it up with its notice.
asio::awaitable<void> handle_auth_callback_flow(Worker& worker, std::string link) {
  std::optional<SignInLink> parsed = read_sign_in_link(link);
  if (!parsed) co_return;
  {
    auto hold = worker.shared->lock();
    hold->show_requested = true;
  }
  BusyScope busy(worker);
  std::optional<BackendError> failure;
  // A link that failed to parse, or carried "error" or no "code", is reported the same way as a
  // rejected exchange: as an expired link.
  if (!parsed->code) {
    failure = BackendError::of(BackendError::BadCode);
  } else {
    std::string auth_code = *parsed->code;
    auto signed_in = co_await worker.backend->exchange_auth_code(auth_code);
    if (signed_in) {
      std::string session_email = signed_in->email;
      const Uuid user_id = signed_in->user_id;
      co_await worker.flows.open_vault_after_sign_in(worker, std::move(session_email), user_id);
      co_return;
    }
    failure = signed_in.error();
  }
  auto hold = worker.shared->lock();
  if (failure->kind == BackendError::Offline) {
    hold->set_notice("Sem conexão. Verifique sua internet.", true);
  } else {
    hold->set_notice("Este link expirou ou já foi usado. Digite o código do e-mail.", false);
  }
}

}  // namespace vestrel
