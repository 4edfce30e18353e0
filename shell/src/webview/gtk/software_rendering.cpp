#include "webview/gtk/software_rendering.hpp"

#include <unistd.h>

#include <string_view>
#include <system_error>

#include <gio/gio.h>

namespace brisel::webview::gtk {

namespace {

/// WebKit draws with Skia on the GPU unless this is set.
constexpr const char* kProcessorDrawing = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
/// Mesa's own switch to its software rasteriser.
constexpr const char* kMesaSoftware = "LIBGL_ALWAYS_SOFTWARE";
constexpr std::string_view kRenderNodePrefix = "renderD";
constexpr const char* kDriFolder = "/dev/dri";

/// Whether this process set the switch itself (rather than the user, whose choice its launches keep).
bool g_switch_set_here = false;

/// Mesa reads its boolean variables this way: "1", "y", "yes" or "true" in any case.
bool mesa_true(const char* value) {
    if (value == nullptr) {
        return false;
    }
    for (const char* yes : {"1", "y", "yes", "true"}) {
        if (g_ascii_strcasecmp(value, yes) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool only_software_rasteriser(const std::filesystem::path& dri_folder, const char* force_software) {
    if (mesa_true(force_software)) {
        return true;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator{dri_folder, error}) {
        if (entry.path().filename().string().starts_with(kRenderNodePrefix) &&
            access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return false;
        }
    }
    return true;
}

void prefer_processor_drawing_without_gpu() {
    if (g_getenv(kProcessorDrawing) == nullptr && only_software_rasteriser(kDriFolder, g_getenv(kMesaSoftware))) {
        g_setenv(kProcessorDrawing, "1", FALSE);
        g_switch_set_here = true;
    }
}

void withhold_drawing_switch(GAppLaunchContext* launch) {
    if (g_switch_set_here) {
        g_app_launch_context_unsetenv(launch, kProcessorDrawing);
    }
}

} // namespace brisel::webview::gtk
