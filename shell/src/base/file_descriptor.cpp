/*
 * Closes the owned descriptor at destruction or on demand, and repeats writes until a buffer is
 * fully written.
 */
#include "base/file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace brisel {

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// The descriptor is set to -1 before closing, so the destructor never closes it a second time,
// even when this close fails.
bool FileDescriptor::close() { return ::close(std::exchange(m_fd, -1)) == 0; }

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace brisel
