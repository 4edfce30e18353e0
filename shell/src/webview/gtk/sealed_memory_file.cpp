/*
 * Copies bytes into an anonymous memory file and seals it against shrinking, growing, writing and
 * further sealing, returning the descriptor in an OwnedFd so it is closed on every early return.
 * The reading side checks those seals and the file's size against the destination before reading
 * the whole file. Both loops retry on EINTR and treat a step of zero bytes as failure.
 */
#include "webview/gtk/sealed_memory_file.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisel::webview::gtk {

namespace {

/// What the receiver relies on: neither the size nor the content can change while it reads.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
Failure system_failure(const char* what) { return Failure{std::string{what} + ": " + std::strerror(errno)}; }

} // namespace

// Self-assignment is skipped, so the held descriptor is not closed and then kept; the other holder
// is left at -1, so its destructor closes nothing.
OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OwnedFd::~OwnedFd() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

Result<OwnedFd> sealed_memory_file(std::span<const std::uint8_t> bytes) {
    OwnedFd file{memfd_create("brisel-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (file.get() < 0) {
        return system_failure("memfd_create");
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked: if 10 of 100 bytes go through, the next call writes
    // 90 from offset 10. An empty span writes nothing and seals an empty file.
    while (written < bytes.size()) {
        const ssize_t step = write(file.get(), bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return system_failure("write");
        }
        written += static_cast<std::size_t>(step);
    }
    // Sealing comes after writing because F_SEAL_WRITE would refuse the writes. F_SEAL_SEAL stops
    // any further seal from being added.
    if (fcntl(file.get(), F_ADD_SEALS, kRequiredSeals | F_SEAL_SEAL) != 0) {
        return system_failure("F_ADD_SEALS");
    }
    return file;
}

Status read_sealed_memory_file(int fd, std::span<std::uint8_t> destination) {
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0) {
        return system_failure("F_GET_SEALS");
    }
    if ((seals & kRequiredSeals) != kRequiredSeals) {
        return Failure{"the memory file is not sealed"};
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return system_failure("fstat");
    }
    // A negative size is refused before the cast, so it cannot wrap to a huge unsigned value.
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) != destination.size()) {
        return Failure{"the memory file holds " + std::to_string(status.st_size) + " bytes, not " +
                       std::to_string(destination.size())};
    }
    std::size_t done = 0;
    while (done < destination.size()) {
        // pread reads at an explicit offset, so the shared file position, which the sender's
        // writes left at the end, neither matters nor moves.
        const ssize_t step = pread(fd, destination.data() + done, destination.size() - done, static_cast<off_t>(done));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return step < 0 ? system_failure("pread") : Failure{"the memory file ended early"};
        }
        done += static_cast<std::size_t>(step);
    }
    return {};
}

} // namespace brisel::webview::gtk
