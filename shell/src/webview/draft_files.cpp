#include "webview/draft_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "base/file_descriptor.hpp"
#include "webview/messages.hpp"

namespace brisel::webview {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDraftSuffix = ".draft";
/// Temporary files start with this, so that a reading never takes one for a draft.
constexpr std::string_view kTemporaryPrefix = ".writing-";
/// Tries at making a write's temporary file that a reading removed before the write could claim it.
constexpr int kTemporaryFileTries = 3;
constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;

Failure write_failure(std::string_view what) {
    return Failure{std::string{messages::kDraftNotWritten} + " (" + std::string{what} + ": " + std::strerror(errno) +
                   ")"};
}

/// Flushes the folder itself, so that a rename or removal in it outlives a crash of the whole system.
bool flush_folder(const fs::path& folder) {
    FileDescriptor handle{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    return handle.valid() && ::fsync(handle.get()) == 0;
}

/// The file's content as read, or nothing when it cannot be read.
std::optional<Bytes> read_file(const fs::path& path) {
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Bytes content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return content;
        }
        content.insert(content.end(), chunk.begin(), chunk.begin() + count);
    }
}

/// A draft file's key and value, or nothing when its first line is no JSON string.
std::optional<StoredDraft> parse_draft_file(Bytes content) {
    const auto newline = std::find(content.begin(), content.end(), std::uint8_t{'\n'});
    if (newline == content.end()) {
        return std::nullopt;
    }
    const auto key = nlohmann::json::parse(content.begin(), newline, nullptr, false);
    if (!key.is_string()) {
        return std::nullopt;
    }
    return StoredDraft{key.get<std::string>(), Bytes(newline + 1, content.end())};
}

/// Removes the temporary file at `path` when no write owns it any more. A write holds a lock on its
/// temporary file for as long as it runs, and the lock goes with the process that held it: what can be
/// locked was left by a write that ended without finishing (a crash, a power cut), while a write in flight,
/// of this program or of another sharing the folder, keeps its file.
void remove_if_abandoned(const fs::path& path) {
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    // A write that ended meanwhile renamed its file into place: the name is then gone, and must not be
    // taken from another file that came to bear it.
    struct stat locked {};
    struct stat named {};
    if (::fstat(file.get(), &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
        ::unlink(path.c_str());
    }
}

/// A write's temporary file at `path`, made new and claimed by the returned lock, which the write holds
/// until its file is renamed or removed; and the descriptor to write through. A failure leaves errno set.
std::optional<std::pair<FileDescriptor, FileDescriptor>> claim_temporary_file(const fs::path& path) {
    for (int tries = 0; tries < kTemporaryFileTries; ++tries) {
        FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyFile)};
        if (!file.valid() && errno == EEXIST) {
            // Left by an earlier run whose process had the same id.
            remove_if_abandoned(path);
            continue;
        }
        if (!file.valid()) {
            return std::nullopt;
        }
        FileDescriptor lock{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        struct stat info {};
        if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0 || ::fstat(lock.get(), &info) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            errno = error;
            return std::nullopt;
        }
        // A reading may have taken the new file for abandoned before the lock was held, and removed it.
        if (info.st_nlink > 0) {
            return std::pair{std::move(lock), std::move(file)};
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace

std::uint64_t DraftFiles::next_sequence() {
    const std::scoped_lock lock{m_mutex};
    return m_next_sequence++;
}

fs::path DraftFiles::file_of(std::string_view key) const {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return m_folder / (std::string{hex.data()} + std::string{kDraftSuffix});
}

Status DraftFiles::open_folder() const {
    std::error_code error;
    fs::create_directories(m_folder.parent_path(), error);
    if (::mkdir(m_folder.c_str(), kOwnerOnlyFolder) != 0 && errno != EEXIST) {
        return write_failure("pasta");
    }
    FileDescriptor handle{::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    if (!handle.valid() || ::fstat(handle.get(), &info) != 0) {
        return write_failure("pasta");
    }
    if ((info.st_mode & 07777) != kOwnerOnlyFolder && ::fchmod(handle.get(), kOwnerOnlyFolder) != 0) {
        return write_failure("pasta");
    }
    return {};
}

Result<std::vector<StoredDraft>> DraftFiles::read_all() const {
    std::vector<StoredDraft> drafts;
    std::error_code error;
    if (!fs::is_directory(m_folder, error)) {
        return drafts;
    }
    for (fs::directory_iterator it{m_folder, error}, end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(kTemporaryPrefix)) {
            remove_if_abandoned(it->path());
            continue;
        }
        if (!name.ends_with(kDraftSuffix)) {
            continue;
        }
        if (auto content = read_file(it->path())) {
            if (auto draft = parse_draft_file(std::move(*content))) {
                drafts.push_back(std::move(*draft));
            }
        }
    }
    if (error) {
        return Failure{std::string{messages::kDraftsNotRead} + " (" + error.message() + ")"};
    }
    return drafts;
}

Status DraftFiles::store(std::string_view key, const std::optional<Bytes>& value, std::uint64_t sequence) {
    if (const Status opened = open_folder(); !opened.ok()) {
        return opened;
    }
    const fs::path target = file_of(key);
    // The slow part, the write and its flush, runs beside other writes; only the rename waits its turn.
    std::optional<fs::path> temporary;
    // Held until the temporary file is renamed or removed: see `remove_if_abandoned`.
    std::optional<FileDescriptor> claim;
    if (value) {
        temporary = m_folder / (std::string{kTemporaryPrefix} + std::to_string(::getpid()) + "-" +
                                std::to_string(sequence) + "-" + target.filename().string());
        auto claimed = claim_temporary_file(*temporary);
        if (!claimed) {
            return write_failure("arquivo");
        }
        claim.emplace(std::move(claimed->first));
        FileDescriptor file = std::move(claimed->second);
        const std::string header = nlohmann::json(std::string{key}).dump() + "\n";
        const bool written =
            write_all(file.get(), std::span{reinterpret_cast<const std::uint8_t*>(header.data()), header.size()}) &&
            write_all(file.get(), *value) && ::fsync(file.get()) == 0;
        if (!written || !file.close()) {
            const Failure failure = write_failure("arquivo");
            ::unlink(temporary->c_str());
            return failure;
        }
    }
    const std::scoped_lock lock{m_mutex};
    auto landed = m_landed.find(key);
    if (landed != m_landed.end() && landed->second > sequence) {
        if (temporary) {
            ::unlink(temporary->c_str());
        }
        return {};
    }
    if (temporary) {
        if (::rename(temporary->c_str(), target.c_str()) != 0) {
            const Failure failure = write_failure("arquivo");
            ::unlink(temporary->c_str());
            return failure;
        }
    } else if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        return write_failure("arquivo");
    }
    if (!flush_folder(m_folder)) {
        return write_failure("pasta");
    }
    if (landed == m_landed.end()) {
        m_landed.emplace(std::string{key}, sequence);
    } else {
        landed->second = sequence;
    }
    return {};
}

} // namespace brisel::webview
