// The save dialog and the writes it allows: a whole file, or a file opened for writing, only at paths the
// user picked in a save dialog during this run.

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/replace_file.hpp"
#include "webview/messages.hpp"
#include "webview/service_commands/service_call.hpp"

namespace brisel::webview {

namespace fs = std::filesystem;

namespace {

// Purely lexical: "/a/./b/../c" becomes "/a/c". Symbolic links are not resolved, and the
// filesystem is not touched.
fs::path normalized(const fs::path& path) { return path.lexically_normal(); }

} // namespace

void WritablePaths::allow(const fs::path& path) { m_paths.insert(normalized(path)); }

// Relative paths are never allowed, even when their normalized text was stored by allow.
bool WritablePaths::allows(const fs::path& path) const {
    return path.is_absolute() && m_paths.contains(normalized(path));
}

namespace service {

namespace {

// The reason follows the fixed message in parentheses, for example the text of strerror.
Rejection write_failed(std::string_view reason) {
    return Rejection{std::string{messages::kWriteFailed} + " (" + std::string{reason} + ")"};
}

Status save_dialog(const ServiceCall& call) {
    const auto title = call.args.optional<std::string>("title", "a string");
    if (!title.ok()) {
        return title.failure();
    }
    const auto default_path = call.args.optional<std::string>("defaultPath", "a string");
    if (!default_path.ok()) {
        return default_path.failure();
    }
    // A missing title becomes the empty string; a missing defaultPath stays empty.
    SaveDialogOptions options{.title = title.value().value_or(""), .default_path = default_path.value(), .filters = {}};
    const auto filters = call.args.optional<nlohmann::json>("filters", "a list");
    // Without filters the loop sees an empty array. The first filter lacking a string name or a
    // list of string extensions rejects the whole call before any dialog is shown.
    for (const auto& filter : filters.value().value_or(nlohmann::json::array())) {
        auto name = call.args.required_in<std::string>(filter, "name", "a string");
        if (!name.ok()) {
            return name.failure();
        }
        auto extensions = call.args.required_in<std::vector<std::string>>(filter, "extensions", "a list of strings");
        if (!extensions.ok()) {
            return extensions.failure();
        }
        options.filters.push_back({std::move(name.value()), std::move(extensions.value())});
    }
    // A weak pointer means a dialog closing after the state is gone does not keep that state
    // alive; such a result is answered null, as a cancel would be.
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.show_save_dialog(call.window_label, std::move(options),
                                   [weak_state, reply = call.reply](std::optional<fs::path> chosen) {
                                       const auto alive = weak_state.lock();
                                       if (!chosen || !alive) {
                                           reply->send(JsonReply{nullptr});
                                           return;
                                       }
                                       // The picked path stays writable for the rest of the run,
                                       // for both write_file and open.
                                       alive->writable.allow(*chosen);
                                       reply->send(JsonReply{chosen->string()});
                                   });
    return {};
}

Rejection not_chosen_by_user(const fs::path& path) {
    return errors::refused(messages::not_chosen_by_user(path.string()));
}

Status write_file(const ServiceCall& call) {
    const auto path = call.args.string("path");
    if (!path.ok()) {
        return path.failure();
    }
    auto data = call.args.bytes("data");
    if (!data.ok()) {
        return data.failure();
    }
    // Normalized before the check, and the same normalized path is the one written.
    const fs::path target = normalized(path.value());
    if (!call.state->writable.allows(target)) {
        call.reply->send(not_chosen_by_user(target));
        return {};
    }
    // The bytes are moved into the worker task. replace_file runs there, and any failure returns
    // with its reason.
    call.in_background([target, data = std::move(data.value())]() -> Reply {
        if (const Status written = replace_file(target, data); !written.ok()) {
            return write_failed(written.error());
        }
        return JsonReply{nullptr};
    });
    return {};
}

Status open_file(const ServiceCall& call) {
    const auto path = call.args.string("path");
    if (!path.ok()) {
        return path.failure();
    }
    const auto options = call.args.optional<nlohmann::json>("options", "an object");
    // Without options every flag is false, so the call is refused by the write-or-append check
    // below.
    const nlohmann::json flags = options.value().value_or(nlohmann::json::object());
    std::map<std::string_view, bool> flag;
    for (const char* name : {"read", "write", "append", "truncate", "create", "createNew"}) {
        // A missing flag counts as false; a flag that is not a boolean rejects the call.
        const auto value = call.args.optional_in<bool>(flags, name, "a boolean");
        if (!value.ok()) {
            return value.failure();
        }
        flag[name] = value.value().value_or(false);
    }
    const fs::path target = normalized(path.value());
    // Opening is granted only for writing, so at least write or append must be set.
    if (!flag["write"] && !flag["append"]) {
        call.reply->send(errors::refused(messages::kOnlyWritesGranted));
        return {};
    }
    // Asking to read as well is answered with the same refusal as a path the user never picked.
    if (flag["read"] || !call.state->writable.allows(target)) {
        call.reply->send(not_chosen_by_user(target));
        return {};
    }
    // O_CLOEXEC keeps the descriptor from being inherited across an exec.
    int mode = O_WRONLY | O_CLOEXEC;
    mode |= flag["append"] ? O_APPEND : 0;
    mode |= flag["truncate"] ? O_TRUNC : 0;
    // createNew takes precedence over create. O_CREAT|O_EXCL fails on an existing file, so {write,
    // createNew} on a file that already exists answers write_failed with the strerror of EEXIST.
    mode |= flag["createNew"] ? O_CREAT | O_EXCL : flag["create"] ? O_CREAT : 0;
    // The 0666 mode matters only when the file is created, and the process umask still applies to
    // it.
    FileDescriptor file{::open(target.c_str(), mode, 0666)};
    if (!file.valid()) {
        call.reply->send(write_failed(std::strerror(errno)));
        return {};
    }
    // The descriptor moves into the shared state. The id answered here is the rid that fs|write
    // and resources|close take.
    call.reply->send(JsonReply{call.state->add_resource(std::move(file))});
    return {};
}

Status write_open_file(const ServiceCall& call) {
    const auto rid = call.args.resource_id("rid");
    if (!rid.ok()) {
        return rid.failure();
    }
    const auto data = call.args.bytes("data");
    if (!data.ok()) {
        return data.failure();
    }
    // Null when no FileDescriptor resource has this id, for example after resources|close released
    // it.
    const FileDescriptor* file = call.state->resource<FileDescriptor>(rid.value());
    if (file == nullptr) {
        call.reply->send(Rejection{std::string{messages::kOpenFileGone}});
        return {};
    }
    // Unlike write_file, this write runs on the calling thread. On success the whole data size is
    // answered as the number of bytes written.
    if (!write_all(file->get(), data.value())) {
        call.reply->send(write_failed(std::strerror(errno)));
        return {};
    }
    call.reply->send(JsonReply{data.value().size()});
    return {};
}

// Only the two commands that carry byte bodies set their own body limit.
constexpr std::array kCommands{
    ServiceHandler{"plugin:dialog|save", save_dialog},
    ServiceHandler{"plugin:fs|write_file", write_file, kBytesBodyLimit},
    ServiceHandler{"plugin:fs|open", open_file},
    ServiceHandler{"plugin:fs|write", write_open_file, kBytesBodyLimit},
};

} // namespace

std::span<const ServiceHandler> file_commands() { return kCommands; }

} // namespace service

} // namespace brisel::webview
