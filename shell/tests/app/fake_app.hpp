#pragma once
// Test doubles: an application that records what the shell's logic asks of it, a scratch folder, and a
// capture of log records.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.hpp"
#include "app/pending_pdf.hpp"
#include "base/log.hpp"

namespace brisel::app::testing {

struct EmittedEvent {
    std::string name;
    nlohmann::ordered_json payload;
};

class FakeApp final : public AppHandle {
public:
    explicit FakeApp(std::filesystem::path temp = {}) : m_temp{std::move(temp)} {}

    PendingPdfState& pending_pdf_state() override { return m_state; }
    std::vector<std::string> process_arguments() const override { return m_arguments; }
    bool emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) override {
        if (!m_emit_succeeds) {
            return false;
        }
        m_events.push_back({std::string{event}, payload});
        return true;
    }
    void focus_window(std::string_view label) override { m_focused.emplace_back(label); }
    bool open_document(const std::filesystem::path& file) override {
        m_opened.push_back(file);
        return m_open_succeeds;
    }
    std::filesystem::path temp_dir() const override { return m_temp; }
    std::optional<std::filesystem::path> runtime_dir() const override { return m_runtime; }

    PendingPdfState m_state;
    std::vector<std::string> m_arguments;
    std::filesystem::path m_temp;
    std::optional<std::filesystem::path> m_runtime;
    bool m_emit_succeeds{true};
    bool m_open_succeeds{true};
    std::vector<EmittedEvent> m_events;
    std::vector<std::string> m_focused;
    std::vector<std::filesystem::path> m_opened;
};

/// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    /// Writes `content` to a new file `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

/// Collects warnings while alive.
class LogCapture {
public:
    struct Record {
        std::string target;
        std::string message;
    };

    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<Record> m_records;

private:
    log::Sink m_previous;
};

/// Reads a whole file, for checking what was written.
std::string read_file(const std::filesystem::path& path);

} // namespace brisel::app::testing
