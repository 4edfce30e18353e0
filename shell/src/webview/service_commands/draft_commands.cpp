// The drafts of the page's marks, kept in files of their own (see draft_files.hpp): read all, write one,
// remove one; each answers once the change is on disk. A large draft may cross in parts: one call carrying
// tens of megabytes held the browser view's messages, and with them the page's frames, for as long as its
// body took to cross; the parts are kept here, in memory, until the write that ends them.

#include <array>
#include <string_view>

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
void store_draft(const ServiceCall& call, std::string key, std::optional<Bytes> value) {
    const std::uint64_t sequence = call.state->drafts->next_sequence();
    call.in_background(
        [drafts = call.state->drafts, key = std::move(key), value = std::move(value), sequence]() -> Reply {
            if (const Status stored = drafts->store(key, value, sequence); !stored.ok()) {
                return Rejection{stored.error()};
            }
            return JsonReply{nullptr};
        });
}

/// `plugin:drafts|write_part` {key, offset, value}: one more part of the draft under `key`. A part at offset 0
/// starts the draft afresh (an earlier one that never ended is dropped); any other must follow on the parts
/// received so far, so a part lost or out of order fails the write instead of storing a broken draft.
Status add_draft_part(const ServiceCall& call) {
    auto key = call.args.string("key");
    if (!key.ok()) {
        return key.failure();
    }
    auto offset = call.args.byte_count("offset");
    if (!offset.ok()) {
        return offset.failure();
    }
    auto value = call.args.bytes("value");
    if (!value.ok()) {
        return value.failure();
    }
    Bytes& parts = call.state->draft_parts[key.value()];
    if (offset.value() == 0) {
        parts.clear();
    }
    if (offset.value() != parts.size()) {
        call.state->draft_parts.erase(key.value());
        return call.args.invalid("argument `offset` must be the length of the parts received so far");
    }
    if (parts.size() + value.value().size() > kMaxDraftBytes) {
        call.state->draft_parts.erase(key.value());
        call.reply->send(Rejection{messages::body_too_large("plugin:drafts|write_part", kMaxDraftBytes)});
        return {};
    }
    parts.insert(parts.end(), value.value().begin(), value.value().end());
    call.reply->send(JsonReply{nullptr});
    return {};
}

/// `plugin:drafts|write` {key, value, parts?}: with `parts`, the byte count of the parts received before,
/// the draft is those parts followed by `value`.
Status write_draft(const ServiceCall& call) {
    auto key = call.args.string("key");
    if (!key.ok()) {
        return key.failure();
    }
    auto value = call.args.bytes("value");
    if (!value.ok()) {
        return value.failure();
    }
    if (!call.args.has("parts")) {
        store_draft(call, std::move(key.value()), std::move(value.value()));
        return {};
    }
    auto counted = call.args.byte_count("parts");
    if (!counted.ok()) {
        return counted.failure();
    }
    // The parts are taken whatever follows: a write that fails here is started again from its first part.
    Bytes whole;
    if (const auto parts = call.state->draft_parts.find(key.value()); parts != call.state->draft_parts.end()) {
        whole = std::move(parts->second);
        call.state->draft_parts.erase(parts);
    }
    if (counted.value() != whole.size()) {
        return call.args.invalid("argument `parts` must be the length of the parts received so far");
    }
    if (whole.size() + value.value().size() > kMaxDraftBytes) {
        call.reply->send(Rejection{messages::body_too_large("plugin:drafts|write", kMaxDraftBytes)});
        return {};
    }
    whole.insert(whole.end(), value.value().begin(), value.value().end());
    store_draft(call, std::move(key.value()), std::move(whole));
    return {};
}

Status remove_draft(const ServiceCall& call) {
    auto key = call.args.string("key");
    if (!key.ok()) {
        return key.failure();
    }
    call.state->draft_parts.erase(key.value());
    store_draft(call, std::move(key.value()), std::nullopt);
    return {};
}

constexpr std::array kCommands{
    ServiceHandler{"plugin:drafts|read_all", read_drafts},
    ServiceHandler{"plugin:drafts|write_part", add_draft_part, kMaxDraftBytes},
    ServiceHandler{"plugin:drafts|write", write_draft, kMaxDraftBytes},
    ServiceHandler{"plugin:drafts|remove", remove_draft},
};

} // namespace

std::span<const ServiceHandler> draft_commands() { return kCommands; }

} // namespace brisel::webview::service
