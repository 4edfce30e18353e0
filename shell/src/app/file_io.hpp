#pragma once
// File access of the page commands, on plain POSIX calls so that links, FIFOs and races are handled
// explicitly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace brisel::app {

using Bytes = std::vector<std::uint8_t>;

/// Reads the whole regular file at `path` into one buffer. Anything that is not a regular file when
/// opened (a FIFO put in its place would block the main thread), or that holds more than `max_size`
/// bytes, is refused. Failures carry `failure_message`.
[[nodiscard]] Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_size,
                                              std::string_view failure_message);

/// A folder in which only this user can create files. With a private runtime folder (this user's, closed to
/// others, as XDG_RUNTIME_DIR is), `<runtime_dir>/<name>`; otherwise a folder that mkdtemp makes afresh in
/// `temp_dir` at first use, kept for later calls while it stays this user's private folder. A folder or link
/// that someone else put in the shared temporary folder is never used. Safe from any thread.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string name) : m_name{std::move(name)} {}
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    [[nodiscard]] Result<std::filesystem::path> get(const std::optional<std::filesystem::path>& runtime_dir,
                                                    const std::filesystem::path& temp_dir,
                                                    std::string_view failure_message);

private:
    std::string m_name;
    std::mutex m_mutex;
    std::optional<std::filesystem::path> m_made;
};

/// Removes the regular files in `folder` whose names start with `prefix` and that were last modified more
/// than `age` ago; links, folders and newer files stay. A failure names the files that could not be removed.
[[nodiscard]] Status remove_files_older_than(const std::filesystem::path& folder, std::string_view prefix,
                                             std::chrono::seconds age);

/// Creates `folder`/`file_name` exclusively (never following a link, never replacing a file) with mode
/// 0600 and writes `bytes` to it. A partly written file is removed. A name that is not one plain component
/// (empty, holding "/" or NUL) is refused; any other bytes, control characters among them, are kept.
[[nodiscard]] Status write_new_file(const std::filesystem::path& folder, std::string_view file_name,
                                    std::span<const std::uint8_t> bytes, std::string_view failure_message);

} // namespace brisel::app
