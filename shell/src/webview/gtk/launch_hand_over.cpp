/*
 * Offers a launch to an already running GApplication instance over the session bus, by calling
 * `org.gtk.Actions.Activate` for the forward-launch action. It also builds and reads that action's
 * parameter. `launch_parameter` packs the raw argument bytes and the current folder into an
 * `(aayay)` tuple, and `read_launch_parameter` unpacks the same shape. The arguments come from
 * `read_process_arguments`, which splits `/proc/self/cmdline` at its NUL bytes. Failing to reach
 * the bus or an owner yields `StartHere`; only a reply yields `Handed`.
 */
#include "webview/gtk/launch_hand_over.hpp"

#include <fstream>
#include <iterator>

namespace brisel::webview::gtk {

namespace {

// Element size 1 and no added terminator, so the text travels as raw bytes, never decoded as
// UTF-8.
GVariant* byte_string(std::string_view text) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

std::string from_byte_string(GVariant* value) {
    gsize size = 0;
    // `size` comes back as the count of bytes, so the string is built from data and length and
    // needs no terminating NUL.
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(value, &size, 1));
    return {data, size};
}

/// The object path under which GApplication exports the actions of `identifier`.
std::string object_path_of(std::string_view identifier) {
    // Example: identifier "a.b-c" becomes "/a/b_c". Every dot becomes a slash and every dash an
    // underscore.
    std::string path = "/";
    for (const char c : identifier) {
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    }
    return path;
}

/// The running instance is not there (nobody owns its name), as opposed to a call that failed.
bool nobody_answers(const GError* error) {
    // Both errors mean no process owns the name. The caller treats them as the normal first launch
    // rather than as a failure.
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

} // namespace

std::vector<std::string> read_process_arguments() {
    // If the file cannot be opened, `all` is empty and the result is an empty list.
    std::ifstream in{"/proc/self/cmdline", std::ios::binary};
    const std::string all{std::istreambuf_iterator<char>{in}, {}};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        // Each entry ends in NUL. "p\0-x\0" gives ["p", "-x"], and the loop stops at the end, so
        // the final NUL adds no empty entry. Two NULs in a row give an empty argument. A last
        // entry without a NUL hits npos, and `substr` takes the rest.
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return arguments;
}

GVariant* launch_parameter(const std::vector<std::string>& arguments) {
    GVariantBuilder argv;
    g_variant_builder_init(&argv, G_VARIANT_TYPE("aay"));
    for (const std::string& argument : arguments) {
        g_variant_builder_add_value(&argv, byte_string(argument));
    }
    // `g_get_current_dir` returns a newly allocated string. It is freed once `byte_string` has
    // copied it into the variant.
    gchar* folder = g_get_current_dir();
    GVariant* parameter = g_variant_new("(@aay@ay)", g_variant_builder_end(&argv), byte_string(folder));
    g_free(folder);
    return parameter;
}

ForwardedLaunch read_launch_parameter(GVariant* parameter) {
    GVariant* argv_value = nullptr;
    GVariant* folder_value = nullptr;
    // The `@` conversions hand back new references to both children, and these are unreffed after
    // reading.
    g_variant_get(parameter, "(@aay@ay)", &argv_value, &folder_value);
    ForwardedLaunch launch;
    for (gsize i = 0; i < g_variant_n_children(argv_value); ++i) {
        GVariant* item = g_variant_get_child_value(argv_value, i);
        launch.argv.push_back(from_byte_string(item));
        g_variant_unref(item);
    }
    launch.working_folder = from_byte_string(folder_value);
    g_variant_unref(argv_value);
    g_variant_unref(folder_value);
    return launch;
}

} // namespace brisel::webview::gtk

namespace brisel::webview {

LaunchHandOver hand_over_to_running_instance(std::string_view identifier) {
    GError* error = nullptr;
    // A null bus comes with an error set, and it is cleared before returning.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        // No session bus: the full start finds out again and says so.
        g_clear_error(&error);
        return LaunchHandOver::StartHere;
    }
    const std::string name{identifier};
    // Activate takes a platform-data dictionary; an empty one is sent.
    GVariant* platform_data = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    // Activate's parameter list has type `av`, so the `(aayay)` tuple is wrapped in a variant and
    // placed as the only array element.
    GVariant* launch = g_variant_new_variant(gtk::launch_parameter(gtk::read_process_arguments()));
    GVariant* arguments = g_variant_new("(s@av@a{sv})", gtk::kForwardLaunchAction,
                                        g_variant_new_array(G_VARIANT_TYPE_VARIANT, &launch, 1), platform_data);
    // The reply says the running instance took the launch; without an owner the bus answers at once.
    GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), gtk::object_path_of(identifier).c_str(),
                                                  "org.gtk.Actions", "Activate", arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return LaunchHandOver::Handed;
    }
    // Only unexpected failures are logged. When no instance runs, the fall-back to a full start
    // happens without a warning.
    if (!gtk::nobody_answers(error)) {
        g_warning("the running instance did not take this launch (%s); starting the full program", error->message);
    }
    g_error_free(error);
    return LaunchHandOver::StartHere;
}

} // namespace brisel::webview
