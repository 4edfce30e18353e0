/*
 * Turns a manifest's JSON into an UpdateManifest, checking each field's type and format, and picks
 * the download for this program's platform. parse_manifest reads version, notes and pub_date. It
 * then reads either a platforms object, passing each entry through parse_download, or, when there
 * is none, the top-level object itself as the single download. optional_string reports type errors
 * through an error string shared by its caller, which checks it after a group of reads.
 * platform_keys builds the keys in order of preference, and select_download takes the first key
 * the manifest holds.
 */
#include "update/manifest.hpp"
#include "update/messages.hpp"

#include <cctype>

#include "base/bounded_json.hpp"

namespace brisel::update {

namespace {

// Reads exactly count digits starting at at. Returns false when they run past the end or a
// non-digit appears; value may then be partly written. Example: "2026" gives 2026.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Gregorian rule: 2000 is a leap year and 1900 is not.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12; is_rfc3339 checks that before calling.
int days_in_month(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Absent and null both count as missing. A non-string sets error and also returns nullopt, so
// callers check error before treating nullopt as absent.
std::optional<std::string> optional_string(const nlohmann::json& json, const char* name, std::string& error) {
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        error = messages::field_not_text(name);
        return std::nullopt;
    }
    return it->get<std::string>();
}

Result<Download> parse_download(const nlohmann::json& json, const std::string& where) {
    if (!json.is_object()) {
        return Failure{messages::not_an_object(where)};
    }
    std::string error;
    auto url = optional_string(json, "url", error);
    auto signature = optional_string(json, "signature", error);
    // Type errors are reported before missing fields.
    if (!error.empty()) {
        return Failure{where + ": " + error};
    }
    if (!url) {
        return Failure{where + ": " + messages::field_missing("url")};
    }
    if (!signature) {
        return Failure{where + ": " + messages::field_missing("signature")};
    }
    std::optional<std::uint64_t> size;
    if (const auto it = json.find("size"); it != json.end() && !it->is_null()) {
        // A float, a negative number or one past the limit is refused, never rounded or wrapped.
        size = non_negative_integer(*it);
        // Zero is also refused. The message gives the limit in whole megabytes: 536870912 /
        // 1048576 = 512.
        if (!size || *size == 0 || *size > kMaxDownloadSize) {
            return Failure{where + ": " + messages::bad_size(kMaxDownloadSize / (1024 * 1024))};
        }
    }
    return Download{std::move(*url), std::move(*signature), size};
}

} // namespace

bool is_rfc3339(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // digits does its own bounds checks. The size check of 19 makes the raw indexing of positions
    // 4 to 16 valid. Example: "2026-01-31T12:00:00Z".
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second)) {
        return false;
    }
    // Day is checked against the month's length, so 2025-02-29 fails and 2024-02-29 passes. A
    // second of 60 is allowed.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 60) {
        return false;
    }
    std::size_t at = 19;
    // A dot needs at least one digit after it, so "…:00.Z" fails.
    if (at < text.size() && text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        if (at == start) {
            return false;
        }
    }
    // Z must be the last character.
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        return at + 1 == text.size();
    }
    int offset_hour = 0, offset_minute = 0;
    // Without Z, exactly "+hh:mm" or "-hh:mm" must end the text, so a text with no zone fails.
    // text[at + 3] is read only after the length has matched.
    return at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && digits(text, at + 1, 2, offset_hour) &&
           text[at + 3] == ':' && digits(text, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Result<UpdateManifest> parse_manifest(const nlohmann::json& json) {
    if (!json.is_object()) {
        return Failure{std::string{messages::kManifestNotObject}};
    }
    UpdateManifest manifest;
    // The whole JSON is kept, including members not read here.
    manifest.raw = json;
    std::string error;
    const auto version_text = optional_string(json, "version", error);
    if (!error.empty()) {
        return Failure{error};
    }
    if (!version_text) {
        return Failure{messages::field_missing("version")};
    }
    const auto version = context::SemanticVersion::parse(*version_text);
    if (!version) {
        return Failure{messages::not_semantic_version(*version_text)};
    }
    manifest.version = *version;
    // notes and pub_date share error, which is checked once after both reads.
    manifest.notes = optional_string(json, "notes", error);
    manifest.pub_date = optional_string(json, "pub_date", error);
    if (!error.empty()) {
        return Failure{error};
    }
    if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) {
        return Failure{messages::not_rfc3339(*manifest.pub_date)};
    }
    // When platforms is present, any top-level url and signature are ignored and download stays
    // empty.
    if (const auto platforms = json.find("platforms"); platforms != json.end() && !platforms->is_null()) {
        if (!platforms->is_object()) {
            return Failure{std::string{messages::kPlatformsNotObject}};
        }
        for (const auto& [key, entry] : platforms->items()) {
            auto download = parse_download(entry, messages::platform_entry(key));
            if (!download.ok()) {
                return Failure{download.error()};
            }
            manifest.platforms.emplace(key, std::move(download.value()));
        }
        return manifest;
    }
    // Without platforms, the root object itself must carry url and signature.
    auto download = parse_download(json, std::string{messages::kManifestWhole});
    if (!download.ok()) {
        return Failure{download.error()};
    }
    manifest.download = std::move(download.value());
    return manifest;
}

// Example: "linux", "aarch64" with no kind gives {"linux-aarch64"}; with kind "k" it gives
// {"linux-aarch64-k", "linux-aarch64"}.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::optional<std::string_view> installer_kind) {
    const std::string base = std::string{os} + "-" + std::string{arch};
    std::vector<std::string> keys;
    if (installer_kind) {
        keys.push_back(base + "-" + std::string{*installer_kind});
    }
    keys.push_back(base);
    return keys;
}

Result<Download> select_download(const UpdateManifest& manifest, const std::vector<std::string>& keys) {
    // parse_manifest never fills both download and platforms, so the top-level download here means
    // there are no platform entries.
    if (manifest.download) {
        return *manifest.download;
    }
    for (const std::string& key : keys) {
        if (const auto it = manifest.platforms.find(key); it != manifest.platforms.end()) {
            return it->second;
        }
    }
    // The keys are joined with ", "; an empty list of keys leaves the parentheses empty.
    std::string tried;
    for (const std::string& key : keys) {
        tried += (tried.empty() ? "" : ", ") + key;
    }
    return Failure{messages::no_download_for_platform(tried)};
}

} // namespace brisel::update
