// The drafts of the page's marks, kept in files of their own (see draft_files.hpp): read all, write one,
// remove one; each answers once the change is on disk.

#include <array>

#include "webview/service_commands/service_call.hpp"

namespace brisel::webview::service {

namespace {

/// The largest draft value the page may write, the cap of `plugin:drafts|write` bodies: a document with
/// thousands of long strokes makes tens of megabytes of JSON, and the whole draft is written at every change.
constexpr std::size_t kMaxDraftBytes = std::size_t{256} * 1024 * 1024;

Status read_drafts(const ServiceCall& call) {
    call.in_background([drafts = call.state->drafts]() -> Reply {
        auto stored = drafts->read_all();
        if (!stored.ok()) {
            return Rejection{stored.error()};
        }
        nlohmann::ordered_json answer = nlohmann::ordered_json::object();
        for (const StoredDraft& draft : stored.value()) {
            answer[draft.key] = std::string{draft.value.begin(), draft.value.end()};
        }
        return JsonReply{std::move(answer)};
    });
    return {};
}

/// Writes or removes one draft off the main thread; its number is taken here, in the order of the calls.
Status store_draft(const ServiceCall& call, std::optional<Bytes> value) {
    auto key = call.args.string("key");
    if (!key.ok()) {
        return key.failure();
    }
    const std::uint64_t sequence = call.state->drafts->next_sequence();
    call.in_background(
        [drafts = call.state->drafts, key = std::move(key.value()), value = std::move(value), sequence]() -> Reply {
            if (const Status stored = drafts->store(key, value, sequence); !stored.ok()) {
                return Rejection{stored.error()};
            }
            return JsonReply{nullptr};
        });
    return {};
}

Status write_draft(const ServiceCall& call) {
    auto value = call.args.bytes("value");
    if (!value.ok()) {
        return value.failure();
    }
    return store_draft(call, std::move(value.value()));
}

Status remove_draft(const ServiceCall& call) { return store_draft(call, std::nullopt); }

constexpr std::array kCommands{
    ServiceHandler{"plugin:drafts|read_all", read_drafts},
    ServiceHandler{"plugin:drafts|write", write_draft, kMaxDraftBytes},
    ServiceHandler{"plugin:drafts|remove", remove_draft},
};

} // namespace

std::span<const ServiceHandler> draft_commands() { return kCommands; }

} // namespace brisel::webview::service
