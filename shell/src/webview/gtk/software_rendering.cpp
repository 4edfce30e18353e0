#include "webview/gtk/software_rendering.hpp"

#include <array>
#include <string>
#include <string_view>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace brisel::webview::gtk {

namespace {

/// WebKit draws with Skia on the GPU unless this is set.
constexpr const char* kProcessorDrawing = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

/// Whether this process set the switch itself (rather than the user, whose choice its launches keep).
bool g_switch_set_here = false;

/// Names Mesa gives its software rasterisers.
constexpr std::array<std::string_view, 3> kSoftwareRenderers{"llvmpipe", "softpipe", "Software Rasterizer"};

/// The OpenGL renderer's name, from a context on a window that is never shown; empty without OpenGL.
std::string renderer_name() {
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1;
    attributes.height = 1;
    GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
    GError* error = nullptr;
    GdkGLContext* context = gdk_window_create_gl_context(window, &error);
    std::string name;
    if (context != nullptr && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        name = renderer != nullptr ? renderer : "";
        gdk_gl_context_clear_current();
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    if (context != nullptr) {
        g_object_unref(context);
    }
    gdk_window_destroy(window);
    return name;
}

} // namespace

void prefer_processor_drawing_without_gpu() {
    if (g_getenv(kProcessorDrawing) != nullptr) {
        return;
    }
    const std::string renderer = renderer_name();
    for (const std::string_view software : kSoftwareRenderers) {
        if (renderer.find(software) != std::string::npos) {
            g_setenv(kProcessorDrawing, "1", FALSE);
            g_switch_set_here = true;
            return;
        }
    }
}

void withhold_drawing_switch(GAppLaunchContext* launch) {
    if (g_switch_set_here) {
        g_app_launch_context_unsetenv(launch, kProcessorDrawing);
    }
}

} // namespace brisel::webview::gtk
