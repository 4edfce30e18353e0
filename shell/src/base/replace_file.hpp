#pragma once
// Replacing a file the user chose with new content, whole or not at all, as an editor saves: the new bytes
// go to a temporary file beside the file that receives them, are flushed, and the temporary file is renamed
// over it. The replaced file's place in the system is kept: a link the user chose stays a link and its
// target receives the bytes, and the new file keeps the old one's mode, owner (where this process may set
// it) and extended attributes (an access control list among them).

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace brisel {

/// The file that a write to `path` lands in: `path` itself, or, when it is a symbolic link, the file that
/// its chain of links leads to (a relative target read from its link's folder). A dangling link leads to
/// the missing file it names, which a write then creates. A failure carries the system's reason (a loop of
/// links, a link that cannot be read).
[[nodiscard]] Result<std::filesystem::path> write_target(const std::filesystem::path& path);

/// Makes `bytes` the whole content of the file at `path` (see above); a new file gets the modes that new
/// files get in its folder. On failure the file is as it was, no temporary file is left, and the failure
/// carries the system's reason.
[[nodiscard]] Status replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace brisel
