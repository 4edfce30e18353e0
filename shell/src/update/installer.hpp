#pragma once
// The installer hand-off as data: what kind of installer a verified download is, and the command line
// that starts it. Starting it belongs to the platform (`InstallerLauncher`).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "update/http_client.hpp"

namespace brisel::update {

enum class DownloadKind { ZipArchive, SetupProgram, WindowsInstaller, Unknown };

/// Tells the kind by the first bytes: "PK" 3 4 / 5 6 / 7 8 or the spanned mark "PK00PK" 3 4; "MZ"; the
/// compound-file signature D0 CF 11 E0 A1 B1 1A E1.
[[nodiscard]] DownloadKind detect_download_kind(std::span<const std::uint8_t> bytes);

/// The kind of an archive member by its extension (".exe" or ".msi", any case); Unknown otherwise.
[[nodiscard]] DownloadKind installer_kind_of_name(std::string_view file_name);

/// The names of a ZIP archive's members in the order of its central directory; nothing when the archive's
/// directory cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> zip_member_names(std::span<const std::uint8_t> bytes);

enum class InstallMode { BasicUi, Quiet, Passive };

/// A setup program's arguments: the mode's switches, "/UPDATE", "/ARGS", the running program's arguments
/// (quoted where needed), then the configured installer arguments.
[[nodiscard]] std::vector<std::string> setup_program_arguments(InstallMode mode,
                                                               const std::vector<std::string>& program_arguments,
                                                               const std::vector<std::string>& installer_arguments);

/// The Windows Installer program's arguments for installing `package_path`.
[[nodiscard]] std::vector<std::string> windows_installer_arguments(InstallMode mode, std::string_view package_path,
                                                                   const std::vector<std::string>& program_arguments,
                                                                   const std::vector<std::string>& installer_arguments);

/// Wraps an argument in double quotes when it is empty or holds a blank, a tab or a slash.
[[nodiscard]] std::string quote_program_argument(std::string_view argument);

/// The Windows Installer program: in the system folder under SYSTEMROOT, or by name alone without it.
[[nodiscard]] std::string windows_installer_program(std::optional<std::string_view> system_root);

/// Arguments joined with single blanks, as the system's shell receives them.
[[nodiscard]] std::string join_arguments(const std::vector<std::string>& arguments);

/// Starts a verified installer and ends the program, on the platforms that have an installer kind.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    /// Whether this build can hand an installer over at all. Where it cannot, no update is offered and
    /// nothing is downloaded.
    [[nodiscard]] virtual bool available() const { return true; }
    /// Does not return on success: the program ends once the installer has been started.
    [[nodiscard]] virtual Status launch(const Bytes& verified_download) = 0;
};

/// For systems without an installer kind of this program (every system but Windows): starts nothing, and
/// the update service offers nothing.
class UnavailableInstallerLauncher final : public InstallerLauncher {
public:
    [[nodiscard]] bool available() const override { return false; }
    [[nodiscard]] Status launch(const Bytes& verified_download) override;
};

} // namespace brisel::update
