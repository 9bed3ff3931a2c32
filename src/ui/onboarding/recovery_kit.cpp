/*
 * Produces the forms of the recovery key that the user sees, and the printable HTML kit.
 * grouped_recovery_key turns the key bytes into dash-separated Base32 groups, recovery_key_lines
 * splits those groups into display lines, kit_date supplies the date, and render_recovery_kit
 * substitutes the e-mail, key and date into the template. Results that hold the key come back in
 * SecretBytes, and the temporary Base32 string is wiped before grouped_recovery_key returns.
 */
#include "ui/onboarding/recovery_kit.hpp"


#include "base/wipe.hpp"
#include "core/encoding/base32.hpp"
#include "core/events/rfc3339.hpp"

namespace vestrel::ui {

// A raw string delimited by KIT, so the HTML's quotes, braces and backslashes need no escaping.
const std::string_view kRecoveryKitTemplate = R"KIT(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>Kit de recuperação do Vestrel</title>
<style>
:root { color-scheme: light; }
body { font: 15px/1.55 "Segoe UI", system-ui, sans-serif; color: #17171a; background: #fbfbfc; margin: 0; }
main { max-width: 640px; margin: 48px auto; padding: 40px; background: #fff; border: 1px solid #e5e5e8; border-radius: 16px; }
h1 { font-size: 24px; margin: 0 0 4px; letter-spacing: -0.3px; }
.sub { color: #5c5c63; margin: 0 0 28px; }
.key { font-weight: 600; font-size: 20px; line-height: 1.7; font-family: "Cascadia Mono", Consolas, monospace; letter-spacing: 0.5px; word-spacing: 6px; background: #f6f3ee; border: 1px solid #ead9bf; border-radius: 12px; padding: 18px 22px; }
dl { display: grid; grid-template-columns: 120px 1fr; gap: 6px 16px; margin: 24px 0; }
dt { color: #5c5c63; }
dd { margin: 0; }
ol { padding-left: 20px; }
li { margin: 6px 0; }
.warn { border-left: 3px solid #ee9a1a; padding: 8px 14px; background: #fff8ec; border-radius: 6px; }
footer { margin-top: 28px; color: #8a8a90; font-size: 13px; }
@media print {
  body { background: #fff; }
  main { border: none; margin: 0; }
}
</style>
</head>
<body>
<main>
<h1>Kit de recuperação do Vestrel</h1>
<p class="sub">Guarde este documento impresso ou num lugar seguro, fora deste computador.</p>
<dl>
<dt>Conta</dt><dd>{{EMAIL}}</dd>
<dt>Gerado em</dt><dd>{{DATE}}</dd>
</dl>
<div class="key">{{KEY}}</div>
<h2 style="font-size: 16px; margin-top: 28px;">Quando usar</h2>
<ol>
<li>Se esquecer a senha mestra, abra o Vestrel e escolha <b>Esqueci a senha: usar a chave de recuperação</b>.</li>
<li>Digite a chave acima (maiúsculas ou minúsculas, com ou sem hífens).</li>
</ol>
<p class="warn">Quem tiver esta chave e acesso ao seu e-mail consegue abrir o cofre. Não envie por mensagem nem guarde junto da senha do e-mail.</p>
<footer>vestrel.app</footer>
</main>
</body>
</html>
)KIT";

namespace {

void append(SecretBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// Escapes one byte at a time; bytes of multi-byte UTF-8 characters never equal these ASCII
// characters, so they pass through unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

SecretBytes render_recovery_kit(std::string_view email, std::string_view grouped_key, std::string_view date) {
  // Only the e-mail is escaped; the key and the date go in as given.
  const std::string escaped = escape_html(email);
  SecretBytes page;
  // Reserves enough for the template plus all three values, more than needed because the
  // placeholders themselves are dropped.
  page.reserve(kRecoveryKitTemplate.size() + escaped.size() + grouped_key.size() + date.size());
  std::string_view rest = kRecoveryKitTemplate;
  const struct {
    std::string_view placeholder;
    std::string_view value;
  } fills[] = {{"{{EMAIL}}", escaped}, {"{{KEY}}", grouped_key}, {"{{DATE}}", date}};
  // One pass over the template: what a value brings in is never looked at again.
  while (!rest.empty()) {
    const std::size_t open = rest.find("{{");
    if (open == std::string_view::npos) {
      append(page, rest);
      break;
    }
    append(page, rest.substr(0, open));
    rest.remove_prefix(open);
    bool filled = false;
    for (const auto& fill : fills) {
      if (rest.starts_with(fill.placeholder)) {
        append(page, fill.value);
        rest.remove_prefix(fill.placeholder.size());
        filled = true;
        break;
      }
    }
    // A "{{" that matches no placeholder is copied as two bytes and scanning resumes after it, so
    // the loop always advances; e.g. "a{{X}}" copies "a", then "{{", then "X}}".
    if (!filled) {
      append(page, rest.substr(0, 2));
      rest.remove_prefix(2);
    }
  }
  return page;
}

SecretBytes grouped_recovery_key(std::span<const std::uint8_t, 32> key) {
  // 32 bytes give 52 Base32 characters, per the header; a dash goes before every fourth index, so
  // 52 + 12 = 64 characters.
  std::string encoded = base32_encode(key);
  SecretBytes grouped;
  grouped.reserve(encoded.size() + encoded.size() / 4);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (i > 0 && i % 4 == 0) grouped.push_back('-');
    grouped.push_back(static_cast<std::uint8_t>(encoded[i]));
  }
  wipe_string(encoded);
  return grouped;
}

std::vector<std::string> recovery_key_lines(std::string_view grouped_key) {
  std::vector<std::string> lines;
  std::size_t in_line = 0;
  std::size_t start = 0;
  // Walks the groups between dashes; after the last group, start moves past the end and the loop
  // stops. An empty key yields no lines, and 13 groups make lines of 4, 4, 4 and 1.
  while (start <= grouped_key.size() && !grouped_key.empty()) {
    std::size_t end = grouped_key.find('-', start);
    if (end == std::string_view::npos) end = grouped_key.size();
    if (in_line == 0) lines.emplace_back();
    if (in_line > 0) lines.back() += "  ";
    lines.back() += grouped_key.substr(start, end - start);
    // in_line cycles 0 to 3, and a new line begins whenever it returns to 0.
    in_line = (in_line + 1) % 4;
    start = end + 1;
  }
  return lines;
}

std::string kit_date(std::chrono::system_clock::time_point now) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Instants before the epoch are clamped to 0 ms; the first 10 characters of the RFC 3339 text
  // are the YYYY-MM-DD date.
  return format_rfc3339_millis(millis < 0 ? 0 : millis).substr(0, 10);
}

}  // namespace vestrel::ui
