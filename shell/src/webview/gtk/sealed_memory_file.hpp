#pragma once
// Bytes handed to another process as a sealed memory file. Once sealed, the file can neither shrink, grow
// nor change, so what the receiver reads is exactly what the sender wrote.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "base/result.hpp"

namespace brisel::webview::gtk {

/// A file descriptor closed with its holder.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : m_fd{fd} {}
    OwnedFd(OwnedFd&& other) noexcept : m_fd{std::exchange(other.m_fd, -1)} {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();

    [[nodiscard]] int get() const { return m_fd; }
    /// Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd{-1};
};

/// A new sealed memory file holding a copy of `bytes`.
[[nodiscard]] Result<OwnedFd> sealed_memory_file(std::span<const std::uint8_t> bytes);

/// Reads the whole memory file `fd` (which stays open: the caller closes it) into `destination`, after
/// checking that it is sealed against any change and holds exactly as many bytes as `destination`.
[[nodiscard]] Status read_sealed_memory_file(int fd, std::span<std::uint8_t> destination);

} // namespace brisel::webview::gtk
