#pragma once
// The slice of the desktop application that the intake (setup hook, second-instance callback) and the page
// commands need. The desktop framework implements it over its toolkit; tests drive the same code with a fake.
// No toolkit type appears here: keep it that way, so this library builds and tests without a display.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brisel::app {

class PendingPdfState;

/// Application access for the shell's own logic. The intake calls it on the main thread; the page commands
/// call it on whichever thread the framework runs `dispatch_command` on (the queue has its own lock).
class AppHandle {
public:
    AppHandle() = default;
    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;
    virtual ~AppHandle() = default;

    /// The managed pending-PDF queue, registered once when the application is built and owned by the
    /// framework. A framework without it registered must end the process (a programming error) rather
    /// than return.
    [[nodiscard]] virtual PendingPdfState& pending_pdf_state() = 0;

    /// The process's own argument list as the operating system gave it, program path first.
    [[nodiscard]] virtual std::vector<std::string> process_arguments() const = 0;

    /// Sends `event` with `payload` (member order kept) to every page of the application.
    /// Returns false when the event could not be sent.
    [[nodiscard]] virtual bool emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;

    /// Asks the window labelled `label` for focus when it exists; the outcome is not reported.
    /// The toolkit raises only a visible, non-minimized window that is not already in front.
    virtual void focus_window(std::string_view label) = 0;

    /// Opens `file` with the user's default application for its type (the document-open operation).
    /// The path is passed as one argument, never through a shell; the call does not wait for the
    /// application. Returns false when the launch could not be started.
    [[nodiscard]] virtual bool open_document(const std::filesystem::path& file) = 0;

    /// The system's temporary folder (on Linux: $TMPDIR, else /tmp).
    [[nodiscard]] virtual std::filesystem::path temp_dir() const = 0;

    /// The user's runtime folder (on Linux: $XDG_RUNTIME_DIR), when the session has one.
    [[nodiscard]] virtual std::optional<std::filesystem::path> runtime_dir() const = 0;
};

} // namespace brisel::app
