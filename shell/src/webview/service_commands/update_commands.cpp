// The update service: check for an offer, download and verify it, hand it to the installer.

#include <array>
#include <chrono>

#include "webview/messages.hpp"
#include "webview/service_commands/service_call.hpp"

namespace brisel::webview::service {

namespace {

/// The limit of an update check when the page gives none, or one that is not a sensible limit.
constexpr std::chrono::milliseconds kDefaultCheckTimeout{30'000};
/// A longer limit than this is taken for a mistake: the page asks for 15 seconds.
constexpr std::chrono::milliseconds kLongestCheckTimeout{std::chrono::minutes{10}};

/// The update check's time limit in milliseconds: a number, as the page gives it; none, zero, a negative or
/// an absurd limit takes the default, so that a check always ends.
Result<std::chrono::milliseconds> check_timeout(const CommandArguments& args) {
    const auto timeout = args.optional<nlohmann::json>("timeout", "a number of milliseconds");
    if (!timeout.value()) {
        return kDefaultCheckTimeout;
    }
    if (!timeout.value()->is_number()) {
        return args.invalid("argument `timeout` must be a number of milliseconds");
    }
    const double milliseconds = timeout.value()->get<double>();
    if (!(milliseconds >= 1) || milliseconds > static_cast<double>(kLongestCheckTimeout.count())) {
        return kDefaultCheckTimeout;
    }
    return std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)};
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

Status check_for_update(const ServiceCall& call) {
    const auto timeout = check_timeout(call.args);
    if (!timeout.ok()) {
        return timeout.failure();
    }
    auto updater = call.state->updater;
    auto* platform = &call.platform;
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.run_in_background([platform, updater, timeout = timeout.value(), reply = call.reply, weak_state] {
        using Outcome = Result<std::optional<update::UpdateOffer>>;
        std::shared_ptr<Outcome> outcome;
        const Reply failure = guarded([&]() -> Reply {
            outcome = std::make_shared<Outcome>(updater->check(timeout));
            return JsonReply{nullptr};
        });
        if (!outcome) {
            platform->run_on_main_thread([reply, failure] { reply->send(failure); });
            return;
        }
        platform->run_on_main_thread([outcome, reply, weak_state] {
            const auto alive = weak_state.lock();
            if (!outcome->ok()) {
                reply->send(Rejection{outcome->error()});
                return;
            }
            if (!outcome->value() || !alive) {
                reply->send(JsonReply{nullptr});
                return;
            }
            const update::UpdateOffer& offer = *outcome->value();
            nlohmann::ordered_json answer;
            answer["currentVersion"] = offer.current_version.to_string();
            answer["version"] = offer.version.to_string();
            answer["date"] = optional_json(offer.date);
            answer["body"] = optional_json(offer.notes);
            answer["rawJson"] = offer.raw_manifest;
            answer["rid"] = alive->add_resource(UpdateResource{offer, nullptr});
            reply->send(JsonReply{std::move(answer)});
        });
    });
    return {};
}

enum class UpdateSteps { Download, Install, DownloadAndInstall };

/// Downloads (and verifies) the offered update, installs the download kept from before, or both.
Status take_update(const ServiceCall& call, UpdateSteps steps) {
    const auto rid = call.args.resource_id("rid");
    if (!rid.ok()) {
        return rid.failure();
    }
    const UpdateResource* resource = call.state->resource<UpdateResource>(rid.value());
    if (resource == nullptr) {
        call.reply->send(Rejection{std::string{messages::kUpdateGone}});
        return {};
    }
    const bool download = steps != UpdateSteps::Install;
    const bool install = steps != UpdateSteps::Download;
    if (!download && !resource->verified_download) {
        call.reply->send(Rejection{std::string{messages::kUpdateNotDownloaded}});
        return {};
    }
    auto updater = call.state->updater;
    auto offer = resource->offer;
    auto verified = resource->verified_download;
    auto* platform = &call.platform;
    auto reply = call.reply;
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.run_in_background([=, rid = rid.value()] {
        auto bytes = verified;
        const Reply answer = guarded([&]() -> Reply {
            if (download) {
                auto fetched = updater->download(offer);
                if (!fetched.ok()) {
                    return Rejection{fetched.error()};
                }
                bytes = std::make_shared<const update::Bytes>(std::move(fetched.value()));
            }
            if (install) {
                // Returns only when nothing was started.
                if (const auto launched = updater->install(*bytes); !launched.ok()) {
                    return Rejection{launched.error()};
                }
            }
            return JsonReply{nullptr};
        });
        platform->run_on_main_thread([=] {
            if (const auto alive = weak_state.lock(); alive && bytes) {
                if (auto* kept = alive->resource<UpdateResource>(rid)) {
                    kept->verified_download = bytes;
                }
            }
            reply->send(answer);
        });
    });
    return {};
}

Status download_update(const ServiceCall& call) { return take_update(call, UpdateSteps::Download); }
Status install_update(const ServiceCall& call) { return take_update(call, UpdateSteps::Install); }
Status download_and_install_update(const ServiceCall& call) {
    return take_update(call, UpdateSteps::DownloadAndInstall);
}

constexpr std::array kCommands{
    ServiceHandler{"plugin:updater|check", check_for_update},
    ServiceHandler{"plugin:updater|download", download_update},
    ServiceHandler{"plugin:updater|install", install_update},
    ServiceHandler{"plugin:updater|download_and_install", download_and_install_update},
};

} // namespace

std::span<const ServiceHandler> update_commands() { return kCommands; }

} // namespace brisel::webview::service
