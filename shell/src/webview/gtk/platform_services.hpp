#pragma once
// The service commands' platform side on GTK: the native save dialog, the window's title, close and
// destroy, the restart, background work, the way back to the main loop, and the hand-off of an address
// to the system's default program.

#include "webview/service_commands.hpp"

namespace brisel::webview::gtk {

class GtkRuntime;

class GtkPlatformServices final : public PlatformServices {
public:
    explicit GtkPlatformServices(GtkRuntime& runtime) : m_runtime{runtime} {}

    void show_save_dialog(std::string_view window_label, SaveDialogOptions options,
                          std::function<void(std::optional<std::filesystem::path>)> done) override;
    [[nodiscard]] std::optional<std::string> window_title(std::string_view window_label) override;
    void request_window_close(std::string_view window_label) override;
    void destroy_window(std::string_view window_label) override;
    void restart() override;
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
    void run_in_background(std::function<void()> task) override;
    void run_on_main_thread(std::function<void()> task) override;

    /// Opens an address with the user's default program for its scheme (a file with the one for its type):
    /// the address is one argument, never shell text, and the call does not wait. False when the launch
    /// could not be started.
    [[nodiscard]] bool open_with_system(const std::string& uri);

private:
    GtkRuntime& m_runtime;
};

} // namespace brisel::webview::gtk
