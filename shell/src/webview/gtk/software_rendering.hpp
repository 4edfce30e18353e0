#pragma once
// How the page is drawn on machines without a graphics processor.

#include <gio/gio.h>

namespace brisel::webview::gtk {

/// When OpenGL here is a software rasteriser (Mesa's llvmpipe, as on many office machines, virtual machines
/// and CI), asks WebKit to draw pages on the processor instead of through that emulated GPU: drawing a PDF
/// page's canvas through it took three times as long and twice the page process's CPU. Must run before the
/// page's process starts (it inherits the setting); a setting the user made is left as it is.
void prefer_processor_drawing_without_gpu();

/// Keeps the drawing switch that this process set for WebKit out of the programs that `launch` starts: they
/// get the user's environment.
void withhold_drawing_switch(GAppLaunchContext* launch);

} // namespace brisel::webview::gtk
