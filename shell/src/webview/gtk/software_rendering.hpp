#pragma once
// How the page is drawn on machines without a graphics processor.

#include <filesystem>

#include <gio/gio.h>

namespace brisel::webview::gtk {

/// Whether OpenGL here can only be a software rasteriser (Mesa's llvmpipe): Mesa is told so by
/// `force_software` (the value of LIBGL_ALWAYS_SOFTWARE, or null), or `dri_folder` offers no render node
/// this process may open, which is where the page's process would find a graphics processor.
bool only_software_rasteriser(const std::filesystem::path& dri_folder, const char* force_software);

/// When OpenGL here is a software rasteriser (as on many office machines, virtual machines and CI), asks
/// WebKit to draw pages on the processor instead of through that emulated GPU: drawing a PDF page's canvas
/// through it took three times as long and twice the page process's CPU. Must run before the page's process
/// starts (it inherits the setting); a setting the user made is left as it is. Decided from the render
/// nodes, not from an OpenGL context: making one loads the rasteriser, which cost a cold start 0.1-0.5 s.
void prefer_processor_drawing_without_gpu();

/// Keeps the drawing switch that this process set for WebKit out of the programs that `launch` starts: they
/// get the user's environment.
void withhold_drawing_switch(GAppLaunchContext* launch);

} // namespace brisel::webview::gtk
