#pragma once
// The pending-PDF queue: PDFs handed to the program, waiting for the page to fetch them by token.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "messages.hpp"

namespace brisel::app {

/// Largest PDF taken in (512 MiB).
inline constexpr std::uint64_t kMaxPdfSize = 536'870'912;

/// One queued PDF.
struct PendingPdfEntry {
    std::string token;
    std::string name;           ///< last component of the canonical path, valid UTF-8
    std::uint64_t size{0};      ///< bytes at intake
    std::filesystem::path path; ///< canonical path the file is read from later
};

/// The notice sent to the page: JSON members in the order token, name, size.
struct PendingPdf {
    std::string token;
    std::string name;
    std::uint64_t size{0};

    [[nodiscard]] nlohmann::ordered_json to_json() const;
    [[nodiscard]] static PendingPdf of(const PendingPdfEntry& entry);
};

using PendingPdfQueue = std::deque<PendingPdfEntry>;

/// The queue behind a mutex with a poisoned flag. An exception leaving a locked section poisons it for
/// good: the queue may be half changed, so every later access fails instead of trusting it.
class PendingPdfState {
public:
    PendingPdfState() = default;
    PendingPdfState(const PendingPdfState&) = delete;
    PendingPdfState& operator=(const PendingPdfState&) = delete;

    /// Runs `section(queue)` under the lock and returns its value, or the queue-access failure when the
    /// state is poisoned. An exception thrown by `section` poisons the state and propagates.
    /// A section that returns nothing gives a `Status`.
    template <class Section, class Value = std::invoke_result_t<Section, PendingPdfQueue&>>
    auto with_queue(Section&& section) -> std::conditional_t<std::is_void_v<Value>, Status, Result<Value>> {
        std::lock_guard lock{m_mutex};
        if (m_poisoned) {
            return Failure{std::string{messages::kQueueAccessFailed}};
        }
        try {
            if constexpr (std::is_void_v<Value>) {
                section(m_queue);
                return {};
            } else {
                return section(m_queue);
            }
        } catch (...) {
            m_poisoned = true;
            throw;
        }
    }

    [[nodiscard]] bool poisoned() const {
        std::lock_guard lock{m_mutex};
        return m_poisoned;
    }

private:
    mutable std::mutex m_mutex;
    bool m_poisoned{false};
    PendingPdfQueue m_queue;
};

/// Process-wide counter shared by intake tokens and print file ids; never reset.
extern std::atomic<std::uint64_t> g_request_counter;

/// "<nanoseconds since 1970>-<counter value before its increment>". The clock is read first, then the
/// counter; a clock before 1970 reads as 0.
[[nodiscard]] std::string next_request_id();

} // namespace brisel::app
