/*
 * Runs the update check, download and install. check asks the endpoints in turn and stops at the
 * first 204 or the first valid manifest. It offers that manifest's download for this platform only
 * when its version is strictly newer. download fetches the offer, verifies it with minisign
 * against the configured key, and requires the trusted comment to name the offered version.
 * install accepts only bytes of a known installer kind, then hands them to the launcher. check and
 * download do nothing when the launcher is unavailable.
 */
#include "update/updater.hpp"
#include "update/messages.hpp"

#include <algorithm>

#include "base/bounded_json.hpp"
#include "base/log.hpp"
#include "update/version_order.hpp"

namespace brisel::update {

namespace {

constexpr std::string_view kLogTarget = "brisel_updater";
/// The download may take longer than the check; the page gives no limit of its own for it.
constexpr std::chrono::minutes kDownloadTimeout{10};
/// The log line of a check in a build that cannot hand an installer over.
constexpr std::string_view kNoInstallerHandOff =
    "no update is offered: this build cannot hand an installer over (only the Windows build installs updates)";

} // namespace

// The version's to_string text follows the slash.
std::string updater_user_agent(const context::SemanticVersion& version) {
    return "brisel-pdf-updater/" + version.to_string();
}

// The comment is split at tabs and each field must equal one of the two strings exactly. For a
// version whose text is 1.4.0, "timestamp:5\tfile:brisel-1.4.0-setup.exe" matches on its second
// field.
bool trusted_comment_names_release(std::string_view trusted_comment, const context::SemanticVersion& version) {
    const std::string version_field = "version:" + version.to_string();
    const std::string file_field = "file:brisel-" + version.to_string() + "-setup.exe";
    std::size_t start = 0;
    // The `<=` bound also visits the empty field after a trailing tab. It never matches, because
    // both wanted fields are non-empty. After the last field, start is size + 1 and the loop ends.
    while (start <= trusted_comment.size()) {
        const std::size_t end = std::min(trusted_comment.find('\t', start), trusted_comment.size());
        const std::string_view field = trusted_comment.substr(start, end - start);
        if (field == version_field || field == file_field) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

FeedAnswer read_feed_response(const HttpResponse& response) {
    // 204 stops the whole check with no offer, even if later endpoints are left.
    if (response.status == 204) {
        return {FeedAnswer::Kind::NoUpdate, std::nullopt, std::nullopt};
    }
    // No error is set here, so a reason remembered from an earlier endpoint survives this skip.
    if (response.status < 200 || response.status > 299) {
        log::warn(kLogTarget, "update endpoint answered status " + std::to_string(response.status));
        return {FeedAnswer::Kind::Skip, std::nullopt, std::nullopt};
    }
    auto json =
        parse_bounded_json(std::string_view{reinterpret_cast<const char*>(response.body.data()), response.body.size()});
    // Nesting too deep gets its own message. Any other JSON error is reported as not JSON.
    if (const auto* error = std::get_if<JsonInputError>(&json)) {
        if (*error == JsonInputError::TooDeep) {
            log::warn(kLogTarget, "update manifest nested too deep");
            return {FeedAnswer::Kind::Skip, std::nullopt, messages::manifest_too_deep(kMaxJsonDepth)};
        }
        return {FeedAnswer::Kind::Skip, std::nullopt, std::string{messages::kFeedNotJson}};
    }
    auto manifest = parse_manifest(std::get<nlohmann::json>(json));
    if (!manifest.ok()) {
        log::warn(kLogTarget, "invalid update manifest: " + manifest.error());
        return {FeedAnswer::Kind::Skip, std::nullopt, messages::manifest_invalid(manifest.error())};
    }
    return {FeedAnswer::Kind::Manifest, std::move(manifest.value()), std::nullopt};
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http,
                 std::shared_ptr<InstallerLauncher> launcher)
    : m_settings{std::move(settings)}, m_http{std::move(http)}, m_launcher{std::move(launcher)} {}

Result<std::optional<UpdateOffer>> Updater::check(std::chrono::milliseconds timeout) const {
    // An update that this build cannot install is not offered: the feed is not even asked.
    if (!m_launcher->available()) {
        log::warn(kLogTarget, kNoInstallerHandOff);
        return std::optional<UpdateOffer>{};
    }
    std::optional<UpdateManifest> found;
    std::optional<std::string> remembered;
    // Endpoints are tried in order. remembered keeps the latest failure reason, so the error
    // reported is the last one seen.
    for (const std::string& endpoint : m_settings.endpoints) {
        auto response = m_http->get({.url = endpoint,
                                     .headers = {{"Accept", "application/json"}},
                                     .timeout = timeout,
                                     .max_body_bytes = kMaxFeedSize});
        if (!response.ok()) {
            log::warn(kLogTarget, response.error());
            remembered = response.error();
            continue;
        }
        FeedAnswer answer = read_feed_response(response.value());
        if (answer.kind == FeedAnswer::Kind::NoUpdate) {
            return std::optional<UpdateOffer>{};
        }
        if (answer.kind == FeedAnswer::Kind::Manifest) {
            found = std::move(answer.manifest);
            break;
        }
        if (answer.error) {
            remembered = std::move(answer.error);
        }
    }
    // With no endpoints at all, or none giving a manifest, the failure is the last reason or the
    // generic no-valid-manifest message.
    if (!found) {
        return Failure{remembered.value_or(std::string{messages::kNoValidManifest})};
    }
    // An equal or older version gives no offer; only strictly greater precedence continues.
    if (compare_precedence(found->version, m_settings.current_version) != std::strong_ordering::greater) {
        return std::optional<UpdateOffer>{};
    }
    auto download = select_download(*found, m_settings.platform_keys);
    // A newer release with no download for this platform is a failure, not "no update".
    if (!download.ok()) {
        return Failure{download.error()};
    }
    return std::optional<UpdateOffer>{UpdateOffer{.current_version = m_settings.current_version,
                                                  .version = found->version,
                                                  .date = found->pub_date,
                                                  .notes = found->notes,
                                                  .download = std::move(download.value()),
                                                  .raw_manifest = std::move(found->raw)}};
}

Result<Bytes> Updater::download(const UpdateOffer& offer) const {
    if (!m_launcher->available()) {
        return Failure{std::string{messages::kInstallUnavailable}};
    }
    // The key is checked before any byte is fetched: a bad configuration costs no download.
    auto key = MinisignPublicKey::from_file_base64(m_settings.public_key);
    if (!key.ok()) {
        return Failure{key.error()};
    }
    // The offer's stated size caps the body; without one, kMaxDownloadSize does.
    auto response = m_http->get({.url = offer.download.url,
                                 .headers = {{"Accept", "application/octet-stream"}},
                                 .timeout = kDownloadTimeout,
                                 .max_body_bytes = offer.download.size.value_or(kMaxDownloadSize)});
    if (!response.ok()) {
        return Failure{response.error()};
    }
    // A non-2xx answer fails with its status, before any signature work on the body.
    if (response.value().status < 200 || response.value().status > 299) {
        return Failure{messages::download_failed(response.value().status)};
    }
    // The signature covers the whole body as downloaded.
    const auto verified = verify_minisign(response.value().body, offer.download.signature, key.value());
    if (!verified.ok()) {
        return Failure{verified.error()};
    }
    // The manifest is not signed: only the trusted comment ties the signed bytes to a release. Releases are
    // signed as brisel-<version>-setup.exe (or with "version:<version>" in the comment), see README.md.
    if (!trusted_comment_names_release(verified.value(), offer.version)) {
        return Failure{messages::signature_of_other_version(offer.version.to_string())};
    }
    // The response is local, so its body can be moved out.
    return std::move(response.value().body);
}

Status Updater::install(const Bytes& verified_download) const {
    const DownloadKind kind = detect_download_kind(verified_download);
    if (kind == DownloadKind::Unknown) {
        return Failure{std::string{messages::kNotAnInstaller}};
    }
    // An archive must contain at least one member whose name is an installer kind. If its member
    // names cannot be read, it is refused too.
    if (kind == DownloadKind::ZipArchive) {
        const auto names = zip_member_names(verified_download);
        const bool holds_installer = names && std::ranges::any_of(*names, [](const std::string& name) {
                                         return installer_kind_of_name(name) != DownloadKind::Unknown;
                                     });
        if (!holds_installer) {
            return Failure{std::string{messages::kArchiveWithoutInstaller}};
        }
    }
    return m_launcher->launch(verified_download);
}

} // namespace brisel::update
