/*
 * Applies the view's fixed settings. On WebKitGTK 2.42 or later it also turns on CanvasFilters,
 * found by its exact identifier in the list of all features; older versions skip that step.
 */
#include "webview/gtk/webkit_compat.hpp"

#include <cstring>

namespace brisel::webview::gtk {

void configure_view_settings(WebKitSettings* settings) {
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    // The list is owned here and is unreffed after the loop. If no identifier matches, nothing
    // changes.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "CanvasFilters") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
#endif
}

} // namespace brisel::webview::gtk
