// The update feed as a hostile host may serve it: any body is read as the manifest, the offer chosen from
// it, copied into the page's answer, and its signature checked against a download, as the update service
// does. The seeds carry signatures of `kDownload` by the key below, so mutations reach the verification.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "update/updater.hpp"

namespace {

using namespace brisel;

constexpr std::string_view kFeed = "https://updates.test/updates/latest.json";
constexpr std::string_view kDownload = "MZ fuzz installer";
/// Public-key file (base64) of the throw-away key that signed the seeds' download.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkM3NTE1QzIxQkJFMkZBMApSV1NnTDc0YndoVjEvTERJMmdobzd6b2pMT"
    "Gk2Q1lDenR1U1NTQXpnVE5UWE1NT2czSlJxK0VWQwo=";

/// The feed address answers with the input; every other address with the signed download.
class FuzzedHost final : public update::HttpClient {
public:
    Result<update::HttpResponse> get(const update::HttpRequest& request) const override {
        if (request.url == kFeed) {
            return update::HttpResponse{200, feed};
        }
        return update::HttpResponse{200, update::Bytes(kDownload.begin(), kDownload.end())};
    }
    update::Bytes feed;
};

/// Records the hand-off instead of starting anything.
class NoLauncher final : public update::InstallerLauncher {
public:
    Status launch(const update::Bytes&) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto host = std::make_shared<FuzzedHost>();
    static const update::Updater updater{
        update::UpdaterSettings{.endpoints = {std::string{kFeed}},
                                .public_key = std::string{kPublicKey},
                                .current_version = *context::SemanticVersion::parse("2.2.3"),
                                .platform_keys = update::platform_keys("windows", "x86_64", "nsis")},
        host, std::make_shared<NoLauncher>()};
    host->feed.assign(data, data + size);

    const auto offer = updater.check(std::chrono::seconds{15});
    if (!offer.ok() || !offer.value()) {
        return 0;
    }
    // What the page receives: the manifest as the page's JSON, written out.
    const nlohmann::ordered_json raw = offer.value()->raw_manifest;
    static_cast<void>(raw.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));

    const auto download = updater.download(*offer.value());
    if (!download.ok()) {
        return 0;
    }
    // Only a download whose signature holds and names the offered release may reach the installer.
    const auto key = update::MinisignPublicKey::from_file_base64(kPublicKey);
    const auto comment = update::verify_minisign(download.value(), offer.value()->download.signature, key.value());
    if (!comment.ok() || !update::trusted_comment_names_release(comment.value(), offer.value()->version)) {
        std::abort();
    }
    static_cast<void>(updater.install(download.value()));
    return 0;
}
