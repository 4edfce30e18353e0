#pragma once
// The update manifest that the update host serves as JSON, and the choice of the download for this program.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "context/version.hpp"

namespace brisel::update {

/// The largest download taken (512 MiB, the limit of a PDF handed to the program): ample for a setup
/// program, and what the update service may hold in memory at once.
inline constexpr std::uint64_t kMaxDownloadSize = 536'870'912;

/// A download, the base64 text of its minisign signature file and, when the manifest states it, its size
/// in bytes (at most `kMaxDownloadSize`), which then limits the download.
struct Download {
    std::string url;
    std::string signature;
    std::optional<std::uint64_t> size;
};

struct UpdateManifest {
    context::SemanticVersion version;
    std::optional<std::string> notes;
    /// RFC 3339 text, checked when parsed.
    std::optional<std::string> pub_date;
    /// Per platform key; empty when the manifest gives one download for every platform.
    std::map<std::string, Download, std::less<>> platforms;
    /// The download for every platform, when there are no `platforms`.
    std::optional<Download> download;
    nlohmann::json raw;
};

/// Reads a manifest; the failure names the first member that does not fit.
[[nodiscard]] Result<UpdateManifest> parse_manifest(const nlohmann::json& json);

/// True for an RFC 3339 date-time ("2026-01-31T12:00:00Z", "2026-01-31T12:00:00.5-03:00").
[[nodiscard]] bool is_rfc3339(std::string_view text);

/// The platform keys this program looks for, in order: with the installer kind first, then without.
[[nodiscard]] std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                                     std::optional<std::string_view> installer_kind);

/// The download for the first of `keys` that the manifest holds (or its top-level download); the failure
/// names the keys tried.
[[nodiscard]] Result<Download> select_download(const UpdateManifest& manifest, const std::vector<std::string>& keys);

} // namespace brisel::update
