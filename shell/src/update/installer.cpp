/*
 * Classifies downloaded bytes and archive member names as installer kinds, lists a ZIP archive's
 * members from its central directory alone, and builds the command lines for a setup program or
 * the Windows Installer. Each function works only on the data it is given; the only launcher
 * defined here just returns a failure. The argument builders share quote_program_argument and
 * join_arguments. A setup program gets the running program's arguments quoted one by one, while
 * the Windows Installer gets them joined into one quoted property.
 */
#include "update/installer.hpp"
#include "update/messages.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace brisel::update {

namespace {

constexpr std::array<std::uint8_t, 8> kCompoundFileSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
// Fixed parts of the end record and of a directory entry; an entry's name, extra field and comment
// follow its fixed part.
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
/// The end record may be followed by a comment of up to this many bytes.
constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Input shorter than the prefix never matches.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Little-endian, up to 4 bytes; there is no bounds check here, so callers keep at + size within
// bytes. Example: bytes 34 12 with size 2 give 0x1234.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

std::string lower(std::string_view text) {
    std::string result{text};
    // Converts to unsigned char before tolower, because passing a negative char to it is
    // undefined.
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

DownloadKind detect_download_kind(std::span<const std::uint8_t> bytes) {
    // Compared byte for byte from the start of the download, so an empty or shorter download falls
    // through to Unknown.
    if (starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) ||
        starts_with(bytes, {'P', 'K', 7, 8}) || starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4})) {
        return DownloadKind::ZipArchive;
    }
    if (starts_with(bytes, {'M', 'Z'})) {
        return DownloadKind::SetupProgram;
    }
    if (bytes.size() >= kCompoundFileSignature.size() &&
        std::equal(kCompoundFileSignature.begin(), kCompoundFileSignature.end(), bytes.begin())) {
        return DownloadKind::WindowsInstaller;
    }
    return DownloadKind::Unknown;
}

DownloadKind installer_kind_of_name(std::string_view file_name) {
    // Lowercased first, so "SETUP.EXE" also matches.
    const std::string name = lower(file_name);
    if (name.ends_with(".exe")) {
        return DownloadKind::SetupProgram;
    }
    if (name.ends_with(".msi")) {
        return DownloadKind::WindowsInstaller;
    }
    return DownloadKind::Unknown;
}

std::optional<std::vector<std::string>> zip_member_names(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kEndOfDirectorySize) {
        return std::nullopt;
    }
    // The end record sits at the end, before an optional comment: search backwards for its signature.
    const std::size_t last = bytes.size() - kEndOfDirectorySize;
    // last is the latest start where a whole end record fits. first goes back at most the
    // comment's maximum length. Example: a 100-byte input gives last 78 and first 0.
    const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    std::optional<std::size_t> end_record;
    // Counts down from last to first, both included, so the candidate nearest the end is found
    // first.
    for (std::size_t at = last + 1; at-- > first;) {
        if (read_le(bytes, at, 4) == kEndOfDirectorySignature) {
            end_record = at;
            break;
        }
    }
    if (!end_record) {
        return std::nullopt;
    }
    // In the end record, the entry count is 2 bytes at offset 10, and the directory's start is 4
    // bytes at offset 16.
    const std::uint32_t entries = read_le(bytes, *end_record + 10, 2);
    std::size_t at = read_le(bytes, *end_record + 16, 4);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // A truncated or mis-signed entry fails the whole listing instead of returning part of it.
        if (at + kDirectoryEntrySize > bytes.size() || read_le(bytes, at, 4) != kDirectoryEntrySignature) {
            return std::nullopt;
        }
        const std::size_t name_size = read_le(bytes, at + 28, 2);
        const std::size_t extra_size = read_le(bytes, at + 30, 2);
        const std::size_t comment_size = read_le(bytes, at + 32, 2);
        // Only the name must fit here; a wrong skip over the extra field or comment is caught by
        // the next entry's check. Example: an entry at 0 with a 9-byte name and no extra field or
        // comment puts the next entry at 55.
        if (at + kDirectoryEntrySize + name_size > bytes.size()) {
            return std::nullopt;
        }
        const auto* name = reinterpret_cast<const char*>(bytes.data() + at + kDirectoryEntrySize);
        names.emplace_back(name, name_size);
        at += kDirectoryEntrySize + name_size + extra_size + comment_size;
    }
    return names;
}

std::string quote_program_argument(std::string_view argument) {
    // "" becomes "\"\"", "a b" becomes "\"a b\"", and "abc" is left unchanged.
    if (argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos) {
        return "\"" + std::string{argument} + "\"";
    }
    return std::string{argument};
}

// BasicUi adds no mode switches. Example: Quiet with program argument "a b" and installer argument
// "/X" gives /S /R /UPDATE /ARGS "a b" /X.
std::vector<std::string> setup_program_arguments(InstallMode mode, const std::vector<std::string>& program_arguments,
                                                 const std::vector<std::string>& installer_arguments) {
    std::vector<std::string> arguments;
    if (mode == InstallMode::Passive) {
        arguments = {"/P", "/R"};
    } else if (mode == InstallMode::Quiet) {
        arguments = {"/S", "/R"};
    }
    arguments.insert(arguments.end(), {"/UPDATE", "/ARGS"});
    for (const std::string& argument : program_arguments) {
        arguments.push_back(quote_program_argument(argument));
    }
    arguments.insert(arguments.end(), installer_arguments.begin(), installer_arguments.end());
    return arguments;
}

std::vector<std::string> windows_installer_arguments(InstallMode mode, std::string_view package_path,
                                                     const std::vector<std::string>& program_arguments,
                                                     const std::vector<std::string>& installer_arguments) {
    // Any mode other than Passive or Quiet, that is BasicUi, uses /qb+.
    const char* mode_switch = mode == InstallMode::Passive ? "/passive"
                              : mode == InstallMode::Quiet ? "/quiet"
                                                           : "/qb+";
    // The package path is always quoted, whatever it contains.
    std::vector<std::string> arguments{"/i", "\"" + std::string{package_path} + "\"", mode_switch, "/promptrestart"};
    arguments.insert(arguments.end(), installer_arguments.begin(), installer_arguments.end());
    arguments.emplace_back("AUTOLAUNCHAPP=True");
    // Program arguments are joined without quoting into one quoted property value.
    arguments.push_back("LAUNCHAPPARGS=\"" + join_arguments(program_arguments) + "\"");
    return arguments;
}

std::string windows_installer_program(std::optional<std::string_view> system_root) {
    // An empty SYSTEMROOT counts as absent, and the bare name is left to the system's program
    // search.
    if (!system_root || system_root->empty()) {
        return "msiexec.exe";
    }
    return std::string{*system_root} + "\\System32\\msiexec.exe";
}

// Adds no quoting; callers quote parts beforehand.
std::string join_arguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        joined += (i == 0 ? "" : " ") + arguments[i];
    }
    return joined;
}

Status UnavailableInstallerLauncher::launch(const Bytes&) {
    return Failure{std::string{messages::kInstallUnavailable}};
}

} // namespace brisel::update
