#pragma once
// The page's drafts as files of their own, one per key, in a folder closed to other users. Local storage of
// the browser view keeps its writes in memory and reaches the disk later, and it accepts writes that the
// disk refuses: drafts kept there were lost by a crash and never reported as unsaved. Here every write is
// on disk (written, flushed and renamed into place, the folder flushed too) before it is answered, and a
// failure is the caller's to report.
//
// A file holds the key as a JSON string, a line feed, then the value as the page gave it; its name is the
// SHA-256 of the key, so no key can name a path.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "webview/invocation.hpp"

namespace brisel::webview {

/// One stored draft: its key and its value's bytes.
struct StoredDraft {
    std::string key;
    Bytes value;
};

/// The draft folder. Writes may run on several threads at once: each takes its number on the thread that
/// receives the calls, in their order, and a write never replaces one numbered after it.
class DraftFiles {
public:
    explicit DraftFiles(std::filesystem::path folder) : m_folder{std::move(folder)} {}
    DraftFiles(const DraftFiles&) = delete;
    DraftFiles& operator=(const DraftFiles&) = delete;

    /// The number of the next write, in the order the calls arrive.
    [[nodiscard]] std::uint64_t next_sequence();

    /// Every readable draft; none when the folder does not exist. Temporary files left by writes that ended
    /// without finishing are removed, while those of writes still in flight (here or in another program
    /// sharing the folder) stay; a file that cannot be read is skipped.
    [[nodiscard]] Result<std::vector<StoredDraft>> read_all() const;

    /// Replaces the draft under `key` with `value`, or removes it when there is no value. Returns once the
    /// change is on disk. A write that a later-numbered one already overtook changes nothing and succeeds:
    /// the later value stands.
    [[nodiscard]] Status store(std::string_view key, const std::optional<Bytes>& value, std::uint64_t sequence);

    /// The file that holds the draft under `key`.
    [[nodiscard]] std::filesystem::path file_of(std::string_view key) const;

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

private:
    /// Creates the folder (owner only) when it is missing and closes it to others when it is not.
    [[nodiscard]] Status open_folder() const;

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::uint64_t m_next_sequence{1};
    /// The number of the last write that reached the disk, by key.
    std::map<std::string, std::uint64_t, std::less<>> m_landed;
};

} // namespace brisel::webview
