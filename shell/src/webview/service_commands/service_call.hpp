#pragma once
// What the service commands' handlers share: the state kept between calls, one call as a handler sees it,
// and each kind's table of commands. Inside the service commands only (service_commands.hpp is the surface).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"
#include "update/updater.hpp"
#include "webview/command_arguments.hpp"
#include "webview/draft_files.hpp"
#include "webview/service_commands.hpp"

namespace brisel::webview::service {

/// An update offered to the page, with its verified download once it has one.
struct UpdateResource {
    update::UpdateOffer offer;
    std::shared_ptr<const update::Bytes> verified_download;
};

/// What the service commands keep between calls; shared with their background work, which checks that it
/// is still alive before it touches it.
struct ServiceState {
    ServiceState(std::shared_ptr<const update::Updater> shared_updater, std::filesystem::path draft_folder)
        : updater{std::move(shared_updater)}, drafts{std::make_shared<DraftFiles>(std::move(draft_folder))} {}

    std::shared_ptr<const update::Updater> updater;
    /// Shared with the background writes, which may outlive the commands.
    std::shared_ptr<DraftFiles> drafts;
    /// The parts received so far of drafts that cross in several calls, by key (see draft_commands.cpp).
    std::map<std::string, Bytes, std::less<>> draft_parts;
    WritablePaths writable;
    /// Files the page opened for writing and updates offered to it, by resource id.
    std::map<std::uint32_t, std::variant<FileDescriptor, UpdateResource>> resources;
    std::uint32_t next_resource{1};
    std::uint32_t next_listener{1};

    std::uint32_t add_resource(std::variant<FileDescriptor, UpdateResource> resource) {
        const std::uint32_t rid = next_resource++;
        resources.emplace(rid, std::move(resource));
        return rid;
    }

    template <class T>
    T* resource(std::uint32_t rid) {
        const auto it = resources.find(rid);
        return it == resources.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

using SharedReply = std::shared_ptr<ReplyChannel>;

/// Runs work so that nothing escapes it: a thrown error, running out of memory among them, becomes the
/// page's rejection and the program goes on.
[[nodiscard]] Reply guarded(const std::function<Reply()>& work);

/// One granted service command as its handler sees it.
struct ServiceCall {
    CommandArguments& args;
    const std::string& window_label;
    const SharedReply& reply;
    PlatformServices& platform;
    const std::shared_ptr<ServiceState>& state;

    /// Runs `work` in the background and sends its reply from the main thread.
    void in_background(std::function<Reply()> work) const;
};

/// A handler answers its call through `call.reply`, now or later; it returns a failure, before it answered,
/// only for a bad argument, and the dispatch turns that into the page's rejection.
struct ServiceHandler {
    std::string_view command;
    Status (*run)(const ServiceCall& call);
    /// The most its call's body may carry.
    std::size_t body_limit{kJsonBodyLimit};
};

// Each kind's commands, by their full names.
[[nodiscard]] std::span<const ServiceHandler> event_and_window_commands();
[[nodiscard]] std::span<const ServiceHandler> file_commands();
[[nodiscard]] std::span<const ServiceHandler> draft_commands();
[[nodiscard]] std::span<const ServiceHandler> update_commands();

} // namespace brisel::webview::service
