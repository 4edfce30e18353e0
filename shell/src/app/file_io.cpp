#include "file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/prefault.hpp"
#include "messages.hpp"

namespace brisel::app {

namespace {

/// Reads until `buffer` is full or the file ends; returns the bytes read, or -1 on error.
ssize_t read_fully(int fd, std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, buffer + done, length - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

Failure failure(std::string_view message) { return Failure{std::string{message}}; }

} // namespace

Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_size,
                                std::string_view failure_message) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (!file.valid()) {
        return failure(failure_message);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > max_size) {
        return failure(failure_message);
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    prefault_for_writing(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = read_fully(file.get(), bytes.data(), bytes.size());
    if (got < 0) {
        return failure(failure_message);
    }
    if (static_cast<std::size_t>(got) < bytes.size()) {
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }
    // The file may have grown since fstat: take the rest, within the limit.
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t more = read_fully(file.get(), chunk, sizeof chunk);
        if (more < 0 || bytes.size() + static_cast<std::size_t>(more) > max_size) {
            return failure(failure_message);
        }
        if (more == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + more);
    }
}

namespace {

/// Whether `folder` is a real folder (not a link) of this user that nobody else may enter or write to.
bool is_private_folder(const std::filesystem::path& folder) {
    FileDescriptor handle{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    return handle.valid() && ::fstat(handle.get(), &info) == 0 && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

/// Whether `folder` is a real folder (not a link) of this user; it is closed to others if it was not.
bool close_own_folder(const std::filesystem::path& folder) {
    FileDescriptor handle{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    if (!handle.valid() || ::fstat(handle.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        return false;
    }
    return (info.st_mode & 077) == 0 || ::fchmod(handle.get(), 0700) == 0;
}

} // namespace

Result<std::filesystem::path> PrivateFolder::get(const std::optional<std::filesystem::path>& runtime_dir,
                                                 const std::filesystem::path& temp_dir,
                                                 std::string_view failure_message) {
    // Only this user can create anything in a private runtime folder, so a fixed name there is safe.
    if (runtime_dir && !runtime_dir->empty() && is_private_folder(*runtime_dir)) {
        const std::filesystem::path folder = *runtime_dir / m_name;
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && close_own_folder(folder)) {
            return folder;
        }
        return failure(failure_message);
    }
    // In the shared temporary folder a fixed name can be taken first by anyone: a fresh one each run.
    const std::lock_guard lock{m_mutex};
    if (m_made && m_made->parent_path() == temp_dir && is_private_folder(*m_made)) {
        return *m_made;
    }
    std::string pattern = (temp_dir / (m_name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return failure(failure_message);
    }
    m_made = std::filesystem::path{pattern};
    return *m_made;
}

Status remove_files_older_than(const std::filesystem::path& folder, std::string_view prefix, std::chrono::seconds age) {
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd < 0) {
        return Failure{messages::folder_not_read(folder.string())};
    }
    // The directory stream owns the descriptor from here on.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing{::fdopendir(folder_fd), &::closedir};
    if (!listing) {
        ::close(folder_fd);
        return Failure{messages::folder_not_read(folder.string())};
    }
    const auto cutoff = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
    std::string kept;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (!name.starts_with(prefix) || ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_mtime >= cutoff) {
            continue;
        }
        if (::unlinkat(folder_fd, entry->d_name, 0) != 0 && errno != ENOENT) {
            kept += (kept.empty() ? "" : ", ") + std::string{name};
        }
    }
    if (!kept.empty()) {
        return Failure{messages::file_not_removed(kept)};
    }
    return {};
}

Status write_new_file(const std::filesystem::path& folder, std::string_view file_name,
                      std::span<const std::uint8_t> bytes, std::string_view failure_message) {
    // One plain component: a NUL would cut the path short, a separator would leave the folder. Every other
    // byte is the file system's to take or refuse.
    if (file_name.empty() || file_name.find_first_of(std::string_view{"\0/", 2}) != std::string_view::npos) {
        return failure(failure_message);
    }
    const std::filesystem::path path = folder / std::string{file_name};
    FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!file.valid()) {
        return failure(failure_message);
    }
    const bool written = write_all(file.get(), bytes);
    if (!file.close() || !written) {
        ::unlink(path.c_str());
        return failure(failure_message);
    }
    return {};
}

} // namespace brisel::app
