#pragma once
// The platform services' commands that the page may call once the permission authority let them through:
// events, the window's close and destroy, the save dialog, writing files at paths the user picked, the
// process restart, the update service and the release of resources the page holds.
//
// Arguments, by command (named JSON arguments; byte arrays may cross as the raw body):
//   plugin:event|listen        {event}                          -> listener id
//   plugin:event|unlisten      {event, eventId}                 -> null
//   plugin:event|emit          {event, payload?}                -> null
//   plugin:event|emit_to       {target, event, payload?}        -> null
//   plugin:window|title                                         -> the window's title
//   plugin:window|close, destroy                                -> null
//   plugin:dialog|save         {title?, defaultPath?, filters?: [{name, extensions}]} -> path or null
//   plugin:fs|write_file       {path, data}                     -> null
//   plugin:fs|open             {path, options: {write: true, create?, createNew?, truncate?, append?}} -> rid
//   plugin:fs|write            {rid, data}                      -> bytes written
//   plugin:process|restart                                      -> does not answer: the program restarts
//   plugin:updater|check       {timeout? (ms)}                  -> {rid, currentVersion, version, date, body, rawJson}
//   or null
//                              (no, zero, negative or over ten minutes' timeout: 30 s)
//   plugin:updater|download    {rid}                            -> null (the verified download is kept)
//   plugin:updater|install     {rid}                            -> does not answer on success
//   plugin:updater|download_and_install {rid}                   -> as download, then install
//   plugin:resources|close     {rid}                            -> null
//   plugin:drafts|read_all                                      -> {key: value, ...} every stored draft
//   plugin:drafts|write_part   {key, offset, value (bytes, raw body)} -> null: one part of a draft that crosses in
//                              parts (offset 0 starts afresh; any other must be the byte count received so far)
//   plugin:drafts|write        {key, value (bytes, raw body), parts?} -> null once on disk: the parts received
//                              (`parts` their byte count) followed by value (the whole up to 256 MiB)
//   plugin:drafts|remove       {key}                            -> null once removed on disk
// Their handlers live by kind in service_commands/ (events and window, files and dialogs, drafts, updates).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview/invocation.hpp"

namespace brisel::update {
class Updater;
}

namespace brisel::webview {

namespace service {
struct ServiceState;
}

struct SaveDialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogOptions {
    std::string title;
    std::optional<std::string> default_path;
    std::vector<SaveDialogFilter> filters;
};

/// What the platform backend does for the service commands. Called on the main thread, except where said.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    /// Shows the native save dialog over the window; `done` receives the chosen path, or nothing when the
    /// user cancelled, on the main thread.
    virtual void show_save_dialog(std::string_view window_label, SaveDialogOptions options,
                                  std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    /// The window's title; nothing when no window has that label.
    [[nodiscard]] virtual std::optional<std::string> window_title(std::string_view window_label) = 0;
    /// Delivers a close request to the window's page, as the window's close button does.
    virtual void request_window_close(std::string_view window_label) = 0;
    virtual void destroy_window(std::string_view window_label) = 0;
    /// Ends the program and starts it again with the same arguments.
    virtual void restart() = 0;
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    /// Runs slow work (files, network) away from the main thread.
    virtual void run_in_background(std::function<void()> task) = 0;
    /// Safe from any thread.
    virtual void run_on_main_thread(std::function<void()> task) = 0;
};

/// The paths that the page may write: those the user picked in a save dialog during this run.
class WritablePaths {
public:
    void allow(const std::filesystem::path& path);
    [[nodiscard]] bool allows(const std::filesystem::path& path) const;

private:
    std::set<std::filesystem::path> m_paths;
};

/// The most the body of a call of service command `command` may carry; nothing when this program offers no
/// such command.
[[nodiscard]] std::optional<std::size_t> service_command_body_limit(std::string_view command);

class ServiceCommands {
public:
    /// `draft_folder` holds the page's drafts (see draft_files.hpp).
    ServiceCommands(PlatformServices& platform, std::shared_ptr<const update::Updater> updater,
                    std::filesystem::path draft_folder);
    ~ServiceCommands();
    ServiceCommands(const ServiceCommands&) = delete;
    ServiceCommands& operator=(const ServiceCommands&) = delete;

    /// Answers a granted service command, or rejects it as unknown when this program does not offer it.
    /// Every call is answered once, also when the work fails in an unexpected way.
    void dispatch(Invocation invocation, ReplyChannel reply);

private:
    PlatformServices& m_platform;
    std::shared_ptr<service::ServiceState> m_state;
};

} // namespace brisel::webview
