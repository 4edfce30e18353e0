#include "base/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"

namespace brisel {

namespace {

namespace fs = std::filesystem;

/// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMaxLinksFollowed = 40;
/// Names of temporary files tried before giving up: each is new to this process, but a crashed earlier
/// run with the same process id may have left one behind.
constexpr int kTemporaryNameTries = 100;

Failure system_failure(int error) { return Failure{std::strerror(error)}; }

/// The target of the link at `path`, as written in the link.
Result<fs::path> link_target(const fs::path& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return system_failure(errno);
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return fs::path{target};
        }
        target.resize(target.size() * 2);
    }
}

/// The value of the extended attribute `name` of the file at `path`; nothing when it cannot be read.
std::optional<std::vector<char>> attribute_value(const fs::path& path, const char* name) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t read = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (read < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(read));
    return value;
}

/// Gives the new file at `fd` the owner, extended attributes and mode of the file described by `old`, at
/// `path`. The mode must be kept, so its failure is the caller's; the owner and the attributes are kept
/// where this process may set them (an ordinary user cannot give a file away, nor set trusted or security
/// attributes), as `cp --preserve` keeps them.
Status take_over_metadata(int fd, const fs::path& path, const struct stat& old) {
    // The owner first: a change of owner clears the set-user-id and set-group-id bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old.st_gid));
    }
    const ssize_t list_size = ::llistxattr(path.c_str(), nullptr, 0);
    std::vector<char> names(list_size > 0 ? static_cast<std::size_t>(list_size) : 0);
    const ssize_t listed = names.empty() ? 0 : ::llistxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (const auto value = attribute_value(path, name)) {
            static_cast<void>(::fsetxattr(fd, name, value->data(), value->size(), 0));
        }
    }
    // Last, so that the mode stands as it was, whatever an access control list copied above set.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return system_failure(errno);
    }
    return {};
}

/// Flushes the folder at `folder`, so that a rename in it outlives a crash of the whole system.
bool flush_folder(const fs::path& folder) {
    FileDescriptor handle{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    return handle.valid() && ::fsync(handle.get()) == 0;
}

/// A new temporary file beside `file`, for its replacement, and its path. It is open to its owner only when
/// it replaces a file (whose modes it takes later); a new file is made with the modes of a new file.
std::pair<FileDescriptor, fs::path> create_temporary(const fs::path& file, bool replaces) {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0;; ++tries) {
        fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".brisel-" +
                                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
        FileDescriptor created{
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, replaces ? 0600 : 0666)};
        if (created.valid() || errno != EEXIST || tries + 1 == kTemporaryNameTries) {
            return {std::move(created), std::move(temporary)};
        }
    }
}

} // namespace

Result<fs::path> write_target(const fs::path& path) {
    fs::path current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            // Nothing there (yet): the write makes the file, also for a dangling link.
            if (errno == ENOENT) {
                return current;
            }
            return system_failure(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            return current;
        }
        const auto target = link_target(current);
        if (!target.ok()) {
            return target.failure();
        }
        current = target.value().is_absolute() ? target.value() : current.parent_path() / target.value();
    }
    return system_failure(ELOOP);
}

Status replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const auto target = write_target(path);
    if (!target.ok()) {
        return target.failure();
    }
    const fs::path& file = target.value();
    struct stat old {};
    const bool replaces = ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    auto created = create_temporary(file, replaces);
    FileDescriptor& temporary_file = created.first;
    const fs::path& temporary = created.second;
    if (!temporary_file.valid()) {
        return system_failure(errno);
    }
    if (replaces) {
        if (const Status kept = take_over_metadata(temporary_file.get(), file, old); !kept.ok()) {
            ::unlink(temporary.c_str());
            return kept;
        }
    }
    if (!write_all(temporary_file.get(), bytes) || ::fsync(temporary_file.get()) != 0 || !temporary_file.close() ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return system_failure(error);
    }
    if (!flush_folder(file.parent_path())) {
        return system_failure(errno);
    }
    return {};
}

} // namespace brisel
