#pragma once
// One owner of a file descriptor, and the one loop that writes a whole buffer through one: the print copy,
// the drafts and the files the page writes all go through these.

#include <cstdint>
#include <span>
#include <utility>

namespace brisel {

/// Owns one file descriptor and closes it when it goes out of scope. Move-only.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd{fd} {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd{std::exchange(other.m_fd, -1)} {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    /// Closes now, reporting whether the close succeeded: a delayed write error may show only here.
    [[nodiscard]] bool close();

private:
    int m_fd{-1};
};

/// Writes all of `bytes` to `fd`, going on after short writes and interruptions. False on failure, with
/// `errno` saying why (EIO when the system wrote nothing and gave no reason).
[[nodiscard]] bool write_all(int fd, std::span<const std::uint8_t> bytes);

} // namespace brisel
