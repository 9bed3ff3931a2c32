#include "core/vault/open_vault.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "base/checked_math.hpp"
#include "core/crypto/sealed_blob.hpp"
#include "core/vault/account_fields.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

std::int64_t now_unix_millis() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis < 0 ? 0 : millis;
}

// "<owner>|", with room for the event id that completes the associated data.
std::string associated_data_prefix(const Uuid& owner) {
  std::string ad;
  ad.reserve(73);
  owner.append_to(ad);
  ad += '|';
  return ad;
}

// "<owner>|<event id>", both lower-case hyphenated: 73 bytes.
std::string event_associated_data(const Uuid& owner, const Uuid& event_id) {
  std::string ad = associated_data_prefix(owner);
  event_id.append_to(ad);
  return ad;
}

bool valid_draft_shape(const AccountDraft& draft) {
  return (draft.digits == 6 || draft.digits == 8) && (draft.period == 30 || draft.period == 60) &&
         !draft.secret.empty();
}

// The rows in replay order: synced rows by seq (ties in file order), then the pending ones by
// local order (ties in file order).
std::vector<const Row*> rows_in_replay_order(const std::vector<Row>& rows) {
  std::vector<const Row*> ordered;
  ordered.reserve(rows.size());
  for (const Row& row : rows) {
    if (row.seq) ordered.push_back(&row);
  }
  const auto synced_end = static_cast<std::ptrdiff_t>(ordered.size());
  for (const Row& row : rows) {
    if (!row.seq) ordered.push_back(&row);
  }
  std::stable_sort(ordered.begin(), ordered.begin() + synced_end,
                   [](const Row* a, const Row* b) { return *a->seq < *b->seq; });
  std::stable_sort(ordered.begin() + synced_end, ordered.end(),
                   [](const Row* a, const Row* b) { return a->local_order < b->local_order; });
  return ordered;
}

// Whether an event id of `events` is stored already or appears twice among them. A change of a
// few events compares ids directly (the usual single event costs no table of the whole log).
bool has_repeated_event_id(const std::vector<Row>& stored, std::span<const SealedEvent> events) {
  constexpr std::size_t kDirectComparisons = 8;
  if (events.size() <= kDirectComparisons) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (events[j].event_id == events[i].event_id) return true;
      }
    }
    return std::any_of(stored.begin(), stored.end(), [&](const Row& row) {
      return std::any_of(events.begin(), events.end(),
                         [&](const SealedEvent& sealed) { return sealed.event_id == row.event_id; });
    });
  }
  std::unordered_set<Uuid, UuidHash> ids;
  ids.reserve(stored.size() + events.size());
  for (const Row& row : stored) ids.insert(row.event_id);
  for (const SealedEvent& sealed : events) {
    if (!ids.insert(sealed.event_id).second) return true;
  }
  return false;
}

// Opens stored rows one after another, reusing its buffers from row to row: a row's blob must
// read, open under the vault key for this owner and event id, and hold an event whose ids are the
// row's.
class RowOpener {
 public:
  RowOpener(const Key32& key, const Uuid& owner) : key_(key), ad_(associated_data_prefix(owner)) {}

  std::optional<VaultEvent> open(const Row& row) {
    const std::string_view text(reinterpret_cast<const char*>(row.blob.data()), row.blob.size());
    if (!SealedBlob::quick_read_json_text(text, blob_)) {
      auto strict = SealedBlob::read_json_text(text);
      if (!strict) return std::nullopt;
      blob_ = std::move(*strict);
    }
    const std::size_t prefix_size = ad_.size();
    row.event_id.append_to(ad_);
    const auto opened = SealedBlob::open_into(blob_, key_.span(), as_bytes(ad_), plaintext_);
    ad_.resize(prefix_size);
    if (!opened) return std::nullopt;
    auto event = parse_event_json(plaintext_);
    if (!event || event->event_id != row.event_id || event->client_id != row.client_id) return std::nullopt;
    return std::move(*event);
  }

 private:
  const Key32& key_;
  std::string ad_;  // "<owner>|", the row's event id appended while it opens
  SealedBlob blob_;
  SecretBytes plaintext_;  // wipes the last plaintext when the opener goes
};

// Opening is independent per row, so large logs are opened on several threads; each thread fills
// its own slice of the result, which keeps the replay order.
constexpr std::size_t kRowsPerOpeningThread = 256;
constexpr unsigned kMaxOpeningThreads = 8;

std::vector<std::optional<VaultEvent>> open_rows(std::span<const Row* const> rows, const Key32& key,
                                                 const Uuid& owner) {
  std::vector<std::optional<VaultEvent>> events(rows.size());
  const auto open_slice = [&](std::size_t begin, std::size_t end) {
    RowOpener opener(key, owner);
    for (std::size_t i = begin; i < end; ++i) events[i] = opener.open(*rows[i]);
  };
  const std::size_t wanted = (rows.size() + kRowsPerOpeningThread - 1) / kRowsPerOpeningThread;
  const std::size_t slices =
      std::max<std::size_t>(1, std::min<std::size_t>({wanted, std::max(1u, std::thread::hardware_concurrency()),
                                                      kMaxOpeningThreads}));
  const std::size_t slice_size = (rows.size() + slices - 1) / std::max<std::size_t>(slices, 1);
  std::vector<std::jthread> workers;
  std::vector<std::pair<std::size_t, std::size_t>> on_this_thread;
  for (std::size_t begin = slice_size; begin < rows.size(); begin += slice_size) {
    const std::size_t end = std::min(rows.size(), begin + slice_size);
    try {
      workers.emplace_back(open_slice, begin, end);
    } catch (const std::system_error&) {
      on_this_thread.emplace_back(begin, end);  // no thread to be had: opened here instead
    }
  }
  open_slice(0, std::min(rows.size(), slice_size));
  for (const auto& [begin, end] : on_this_thread) open_slice(begin, end);
  workers.clear();  // joins
  return events;
}

}  // namespace

OpenVault::OpenVault(std::shared_ptr<VaultFile> file, Uuid owner, const Key32& key)
    : vault_file(std::move(file)), owner_user_id(owner), vault_key(key) {}

void OpenVault::lock() {
  vault_key.reset();
  model = VaultModel{};
  failed_rows = 0;
}

std::expected<Uuid, SaveError> OpenVault::add_account(const AccountDraft& draft) {
  if (!valid_draft_shape(draft) || !validate_account_fields(draft.issuer, draft.label, draft.domains)) {
    return std::unexpected(SaveError::InvalidFields);
  }
  const Uuid account_id = new_uuid_v4();
  auto sealed = VESTREL_TRY(seal_event(AccountEvent::added_from_draft(account_id, draft)));
  if (auto stored = append_local_events(std::span(&sealed, 1)); !stored) return std::unexpected(stored.error());
  return account_id;
}

std::expected<void, SaveError> OpenVault::set_favorite(const Uuid& account_id, bool favorite) {
  if (!is_unlocked()) return std::unexpected(SaveError::VaultLocked);
  if (!model.accounts.contains(account_id)) return std::unexpected(SaveError::NotFound);
  auto sealed = VESTREL_TRY(seal_event(AccountEvent{AccountEvent::Favorited{account_id, favorite}}));
  return append_local_events(std::span(&sealed, 1));
}

std::expected<Uuid, SaveError> OpenVault::client_id() {
  auto hold = vault_file->lock();
  if (hold.data().client_id) return *hold.data().client_id;
  Data next = hold.data();
  next.client_id = new_uuid_v4();
  // A failed write keeps no client id in memory either, so the next change tries a new one.
  if (!hold.commit(next)) return std::unexpected(SaveError::SaveFailed);
  return *next.client_id;
}

std::expected<SealedEvent, SaveError> OpenVault::seal_event(const AccountEvent& event) {
  if (!is_unlocked()) return std::unexpected(SaveError::VaultLocked);
  const auto client = VESTREL_TRY(client_id());

  VaultEvent vault_event{event, new_uuid_v7(), client, now_unix_millis()};
  const SecretBytes plaintext = write_event_plaintext(vault_event);
  const std::string ad = event_associated_data(owner_user_id, vault_event.event_id);
  const SealedBlob blob = SealedBlob::seal(vault_key->span(), plaintext, as_bytes(ad));
  std::string text;
  SealedBlob::write_json(blob, text);
  if (text.size() > kMaxSealedEventBytes) return std::unexpected(SaveError::TooLarge);

  const Uuid event_id = vault_event.event_id;
  return SealedEvent{std::move(vault_event), std::vector<std::uint8_t>(text.begin(), text.end()), event_id, client};
}

std::expected<void, SaveError> OpenVault::append_local_events(std::span<const SealedEvent> events) {
  if (events.empty()) return {};
  {
    auto hold = vault_file->lock();
    const std::vector<Row>& stored = hold.data().events;
    std::int64_t last_order = 0;
    for (const Row& row : stored) last_order = std::max(last_order, row.local_order);
    if (has_repeated_event_id(stored, events)) return std::unexpected(SaveError::SaveFailed);
    std::vector<Row> added;
    added.reserve(events.size());
    for (const SealedEvent& sealed : events) {
      // A hand-edited local_order at the top of the range must not wrap to a negative order.
      const auto order = checked_add(last_order, 1);
      if (!order) return std::unexpected(SaveError::SaveFailed);
      last_order = *order;
      added.push_back(Row{sealed.event_id, sealed.client_id, sealed.blob, std::nullopt, last_order});
    }
    if (!hold.commit_appended(std::move(added))) return std::unexpected(SaveError::SaveFailed);
  }
  for (const SealedEvent& sealed : events) model.apply_event(sealed.event);
  return {};
}

void OpenVault::rebuild_from_rows() {
  if (!is_unlocked()) return;
  // The rows are opened in place under the file's mutex (no copy of the blobs); the replay
  // needs only the opened events.
  std::vector<std::optional<VaultEvent>> events;
  {
    auto hold = vault_file->lock();
    events = open_rows(rows_in_replay_order(hold.data().events), *vault_key, owner_user_id);
  }
  VaultModel rebuilt;
  // Every row is one event id, and adds at most one account: sized once, the tables never rehash.
  rebuilt.applied_event_ids.reserve(events.size());
  rebuilt.accounts.reserve(events.size());
  std::size_t failed = 0;
  for (auto& event : events) {
    if (event) {
      rebuilt.apply_event(std::move(*event));
    } else {
      ++failed;
    }
  }
  model = std::move(rebuilt);
  failed_rows = failed;
}

}  // namespace vestrel
