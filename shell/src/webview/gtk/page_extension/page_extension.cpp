// Loaded by WebKit into the page's process. It gives our own page a direct way to receive a large byte
// reply: the shell hands the reply over as a sealed memory file, read here in one go into an ArrayBuffer of
// the page, so the bytes do not cross the command scheme in thousands of small pieces. (An ArrayBuffer over
// a mapping of the file would spare even that copy, but the engine forbids buffers over outside memory in
// the page's process and ends it.)

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "base/prefault.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/sealed_memory_file.hpp"
#include "webview/gtk/whole_reply_message.hpp"
#include "webview/invocation.hpp"
#include "webview/messages.hpp"
#include "webview/page_bridge.hpp"

namespace brisel::webview::gtk {

namespace {

constexpr const char* kReceiveFailed = brisel::webview::messages::kReplyNotReceived.data();
/// The largest integer a page number holds exactly.
constexpr double kMaxExactInteger = 9007199254740991.0;

struct Extension {
    WebKitWebExtension* extension{nullptr};
    /// Pages whose address starts with this are our own ("brisel://localhost/").
    std::string own_page_prefix;
};

/// The page a function was installed in, by id: the function may outlive the page.
struct InstalledIn {
    const Extension* extension;
    guint64 page_id;
};

/// One call of the page waiting for the shell's answer; it always ends by settling its promise.
struct PendingReceive {
    GObjectPtr<JSCContext> context;
    GObjectPtr<JSCValue> resolve;
    GObjectPtr<JSCValue> reject;

    void settle(JSCValue* settler, JSCValue* value) const {
        g_object_unref(jsc_value_function_call(settler, JSC_TYPE_VALUE, value, G_TYPE_NONE));
        g_object_unref(value);
    }
    void fail(const char* message) const { settle(reject.get(), jsc_value_new_string(context.get(), message)); }
};

void on_answer(GObject* page, GAsyncResult* result, gpointer pending_pointer) {
    const std::unique_ptr<PendingReceive> pending{static_cast<PendingReceive*>(pending_pointer)};
    GError* error = nullptr;
    auto answer = GObjectPtr<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
    if (!answer) {
        g_warning("the shell did not answer a reply's hand-over: %s", error->message);
        g_error_free(error);
        pending->fail(kReceiveFailed);
        return;
    }
    GVariant* parameters = webkit_user_message_get_parameters(answer.get());
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        pending->fail(g_variant_get_string(parameters, nullptr));
        return;
    }
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(answer.get());
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT64) || descriptors == nullptr ||
        g_unix_fd_list_get_length(descriptors) != 1) {
        g_warning("the shell answered a reply's hand-over in an unknown form");
        pending->fail(kReceiveFailed);
        return;
    }
    // A duplicate of the message's descriptor, closed once read; the message closes its own.
    const OwnedFd file{g_unix_fd_list_get(descriptors, 0, &error)};
    if (file.get() < 0) {
        g_warning("cannot take a reply's memory file: %s", error->message);
        g_error_free(error);
        pending->fail(kReceiveFailed);
        return;
    }
    const guint64 size = g_variant_get_uint64(parameters);
    JSCContext* context = pending->context.get();
    auto buffer_type = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context, "ArrayBuffer"));
    JSCValue* buffer =
        jsc_value_constructor_call(buffer_type.get(), G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE);
    gsize buffer_size = 0;
    auto* data = buffer != nullptr && jsc_value_is_array_buffer(buffer)
                     ? static_cast<std::uint8_t*>(jsc_value_array_buffer_get_data(buffer, &buffer_size))
                     : nullptr;
    if (data != nullptr) {
        prefault_for_writing(data, buffer_size);
    }
    const Status read = data != nullptr && buffer_size == size
                            ? read_sealed_memory_file(file.get(), {data, buffer_size})
                            : Status{Failure{"no buffer of " + std::to_string(size) + " bytes in the page"}};
    if (!read.ok()) {
        g_warning("cannot read a reply's memory file: %s", read.error().c_str());
        jsc_context_clear_exception(context); // a buffer the engine could not allocate threw
        if (buffer != nullptr) {
            g_object_unref(buffer);
        }
        pending->fail(kReceiveFailed);
        return;
    }
    pending->settle(pending->resolve.get(), buffer);
}

/// The page's function: `receive(id)` answers a promise of the held reply's bytes as an ArrayBuffer, or
/// rejects with the page's message.
JSCValue* receive_reply(double id, gpointer installed_pointer) {
    JSCContext* context = jsc_context_get_current();
    auto pending = std::make_unique<PendingReceive>();
    pending->context = GObjectPtr<JSCContext>::retain(context);
    auto executor = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_function(context, nullptr, G_CALLBACK(+[](JSCValue* resolve, JSCValue* reject, gpointer target) {
                                   auto* receiving = static_cast<PendingReceive*>(target);
                                   receiving->resolve = GObjectPtr<JSCValue>::retain(resolve);
                                   receiving->reject = GObjectPtr<JSCValue>::retain(reject);
                               }),
                               pending.get(), nullptr, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    auto promise_type = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context, "Promise"));
    JSCValue* promise = jsc_value_constructor_call(promise_type.get(), JSC_TYPE_VALUE, executor.get(), G_TYPE_NONE);
    if (promise == nullptr || !pending->resolve || !pending->reject) {
        return promise != nullptr ? promise : jsc_value_new_undefined(context);
    }

    const auto* installed = static_cast<const InstalledIn*>(installed_pointer);
    WebKitWebPage* page = webkit_web_extension_get_page(installed->extension->extension, installed->page_id);
    if (!(id >= 1 && id <= kMaxExactInteger && std::floor(id) == id)) {
        pending->fail(errors::unknown_reply().value.get<std::string>().c_str());
        return promise;
    }
    if (page == nullptr) {
        pending->fail(kReceiveFailed);
        return promise;
    }
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kWholeReplyMessage, g_variant_new_uint64(static_cast<guint64>(id))), nullptr,
        on_answer, pending.release());
    return promise;
}

/// Installs the page's function in the main frame of our own pages, before any of their scripts run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer extension_pointer) {
    auto* extension = static_cast<Extension*>(extension_pointer);
    const gchar* uri = webkit_frame_get_uri(frame);
    if (!webkit_frame_is_main_frame(frame) || uri == nullptr ||
        !std::string_view{uri}.starts_with(extension->own_page_prefix)) {
        return;
    }
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto* installed = new InstalledIn{extension, webkit_web_page_get_id(page)};
    auto receive = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
        context.get(), std::string{kDirectByteReceiver}.c_str(), G_CALLBACK(receive_reply), installed,
        [](gpointer target) { delete static_cast<InstalledIn*>(target); }, JSC_TYPE_VALUE, 1, G_TYPE_DOUBLE));
    auto global = GObjectPtr<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(global.get(), std::string{kDirectByteReceiver}.c_str(),
                                          static_cast<JSCValuePropertyFlags>(0), receive.get());
}

} // namespace

} // namespace brisel::webview::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
    using brisel::webview::gtk::Extension;
    auto* data = const_cast<GVariant*>(user_data);
    if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
        g_warning("the page extension was loaded without the address of our own pages; it stays idle");
        return;
    }
    // Lives as long as the page's process.
    auto* state = new Extension{extension, g_variant_get_string(data, nullptr)};
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(brisel::webview::gtk::on_window_object_cleared), state);
}
