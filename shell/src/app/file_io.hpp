#pragma once
// File access of the page commands, on plain POSIX calls so that links, FIFOs and races are handled
// explicitly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brisel::app {

using Bytes = std::vector<std::uint8_t>;

/// Reads the whole regular file at `path` into one buffer. Anything that is not a regular file when
/// opened (a FIFO put in its place would block the main thread), or that holds more than `max_size`
/// bytes, is refused. Failures carry `failure_message`.
[[nodiscard]] Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_size,
                                              std::string_view failure_message);

/// The per-user folder for print copies under `temp_dir`: created with mode 0700 when missing; an
/// existing one must be a real folder (not a link) owned by this user, and is closed to others.
[[nodiscard]] Result<std::filesystem::path> private_folder(const std::filesystem::path& temp_dir,
                                                           std::string_view failure_message);

/// Removes the regular files in `folder` whose names start with `prefix` and that were last modified more
/// than `age` ago; links, folders and newer files stay. A failure names the files that could not be removed.
[[nodiscard]] Status remove_files_older_than(const std::filesystem::path& folder, std::string_view prefix,
                                             std::chrono::seconds age);

/// Creates `folder`/`file_name` exclusively (never following a link, never replacing a file) with mode
/// 0600 and writes `bytes` to it. A partly written file is removed. A name that is not one plain component
/// (empty, holding "/" or a control character) is refused.
[[nodiscard]] Status write_new_file(const std::filesystem::path& folder, std::string_view file_name,
                                    std::span<const std::uint8_t> bytes, std::string_view failure_message);

} // namespace brisel::app
