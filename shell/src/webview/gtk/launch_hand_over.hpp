#pragma once
// How a launch reaches the running instance: the launch's argument vector and working folder travel to
// its GApplication action "forward-launch". GIO only, so a later launch can ask before it loads the
// toolkit, builds the context or opens the display.

#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

namespace brisel::webview {

enum class LaunchHandOver { Handed, StartHere };

/// Offers this launch (its arguments and working folder) to an instance of `identifier` that already runs.
/// `Handed` when that instance took it: this process then ends with status 0. `StartHere` when none runs
/// or it could not be asked; the full program's single-instance service still settles the race with an
/// instance that starts meanwhile.
[[nodiscard]] LaunchHandOver hand_over_to_running_instance(std::string_view identifier);

} // namespace brisel::webview

namespace brisel::webview::gtk {

/// The action of the running instance that receives a later launch.
inline constexpr const char* kForwardLaunchAction = "forward-launch";
inline constexpr const char* kForwardLaunchType = "(aayay)";

/// The process's argument list as the system gave it (bytes, not decoded), program path first.
[[nodiscard]] std::vector<std::string> read_process_arguments();

/// The action's parameter for this launch: its arguments and the current folder (floating reference).
[[nodiscard]] GVariant* launch_parameter(const std::vector<std::string>& arguments);

/// The arguments and working folder carried by an action parameter.
struct ForwardedLaunch {
    std::vector<std::string> argv;
    std::string working_folder;
};
[[nodiscard]] ForwardedLaunch read_launch_parameter(GVariant* parameter);

} // namespace brisel::webview::gtk
