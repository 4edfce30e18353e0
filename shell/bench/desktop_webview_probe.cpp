// Measures a bare WebKitGTK window, for comparison with the desktop program:
//   desktop_webview_probe start <built folder> [sandbox]
//                                                loads <built folder>/index.html from disk and prints the
//                                                wall-clock time (ms since 1970) of its load event end;
//                                                "sandbox" runs the page's process in WebKit's sandbox
//   desktop_webview_probe ipc <megabytes>        times the ways bytes can cross between the shell and a
//                                                page: custom-scheme response, custom-scheme request body,
//                                                script message with reply (base64 text each way)
// Prints one JSON object on standard output and exits.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace {

// Payload of the ipc mode. It is global so that the memory streams built over it in finish_bytes
// stay valid until the process exits. It stays empty in start mode.
std::vector<std::uint8_t> g_payload;
// Byte count of the last upload body, set when its splice completes.
std::size_t g_received = 0;

// Uses the system clock rather than a steady one, so the figure is in epoch milliseconds and can
// be compared with the page's performance.timeOrigin + loadEventEnd.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Answers a scheme request with status 200 and a body read straight from data. The memory stream
// gets no destroy function, so data must outlive the response. The wildcard
// Access-Control-Allow-Origin header lets the page's fetch read the body.
void finish_bytes(WebKitURISchemeRequest* request, const char* content_type, const void* data, gsize size) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type);
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Page of the ipc mode. In order, it times one whole download, eight parallel part downloads, a
// POST upload, a base64 script message into the shell and one back. It then posts every figure, or
// the error, to the done handler. Its mb query parameter must match the shell's payload size.
constexpr const char* kIpcPage = R"HTML(<!doctype html><meta charset="utf-8"><script>
function post(name, value) { return window.webkit.messageHandlers[name].postMessage(value); }
const toBase64 = bytes => { let s = ""; for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)); return btoa(s); };
(async () => {
  const size = Number(new URL(location.href).searchParams.get("mb")) * 1024 * 1024;
  const results = {};
  let t = performance.now();
  const down = await (await fetch("probe://localhost/bytes")).arrayBuffer();
  results.schemeResponseIntoPageMs = performance.now() - t;
  const parts = 8;
  t = performance.now();
  const pieces = await Promise.all(Array.from({ length: parts }, (_, i) =>
    fetch(`probe://localhost/part?index=${i}&of=${parts}`).then(r => r.arrayBuffer())));
  results.schemeResponse8PartsIntoPageMs = performance.now() - t;
  results.partBytes = pieces.reduce((sum, piece) => sum + piece.byteLength, 0);
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  t = performance.now();
  const ok = await (await fetch("probe://localhost/upload", { method: "POST", body: bytes.buffer })).text();
  results.schemeRequestBodyIntoShellMs = performance.now() - t;
  results.uploadAck = ok;
  t = performance.now();
  const text = toBase64(bytes);
  const reply = await post("reply", text);
  results.scriptMessageBase64IntoShellMs = performance.now() - t;
  t = performance.now();
  const back = await post("fetchBase64", 0);
  const decoded = Uint8Array.from(atob(back), c => c.charCodeAt(0));
  results.scriptMessageBase64IntoPageMs = performance.now() - t;
  results.sizes = [down.byteLength, reply, decoded.length];
  post("done", JSON.stringify(results));
})().catch(e => post("done", JSON.stringify({ error: String(e) })));
</script>)HTML";

// Routes by path: /part, /bytes and /upload as the page fetches them. Every other path, including
// /page, gets the page itself.
void on_probe_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/part") {
        const std::string uri = webkit_uri_scheme_request_get_uri(request);
        const auto index = static_cast<std::size_t>(std::atoi(uri.substr(uri.find("index=") + 6).c_str()));
        const auto parts = static_cast<std::size_t>(std::atoi(uri.substr(uri.find("of=") + 3).c_str()));
        // Splits the payload into parts of ceiling size and clamps to the end. With 1048576 bytes
        // and 8 parts, each share is 131072 and index 7 covers 917504 to 1048576. With 10 bytes
        // and 8 parts, the share is 2 and indexes 5 to 7 get empty bodies.
        const std::size_t share = (g_payload.size() + parts - 1) / parts;
        const std::size_t start = std::min(g_payload.size(), index * share);
        const std::size_t end = std::min(g_payload.size(), start + share);
        finish_bytes(request, "application/octet-stream", g_payload.data() + start, end - start);
    } else if (path == "/bytes") {
        finish_bytes(request, "application/octet-stream", g_payload.data(), g_payload.size());
    } else if (path == "/upload") {
        // The body is copied into a growable memory stream asynchronously, so the request is
        // answered only from the completion callback.
        GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
        GOutputStream* sink = g_memory_output_stream_new_resizable();
        // Keeps the request alive until the callback has finished it and dropped this reference.
        g_object_ref(request);
        g_output_stream_splice_async(
            sink, body,
            static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* pending = static_cast<WebKitURISchemeRequest*>(data);
                g_received =
                    static_cast<std::size_t>(g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr));
                // Static so the acknowledgement text outlives the memory stream that finish_bytes
                // builds over it without copying.
                static std::string ack;
                ack = std::to_string(g_received);
                finish_bytes(pending, "text/plain", ack.data(), ack.size());
                g_object_unref(pending);
            },
            request);
        g_object_unref(sink);
        g_object_unref(body);
    } else {
        finish_bytes(request, "text/html", kIpcPage, std::strlen(kIpcPage));
    }
}

// Decodes the page's base64 text only to count its bytes, then replies with that count. The page
// reports the count as the second entry of sizes. A non-string message counts as zero bytes.
gboolean on_reply_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    const std::string text = jsc_value_is_string(value) ? jsc_value_to_string(value) : "";
    gsize decoded = 0;
    g_free(g_base64_decode(text.c_str(), &decoded));
    JSCValue* answer = jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(decoded));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    // Returning TRUE tells WebKit that this handler answers the message through reply.
    return TRUE;
}

// Replies with the whole payload as one base64 string, which the page decodes with atob.
gboolean on_fetch_base64(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    gchar* text = g_base64_encode(g_payload.data(), g_payload.size());
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
    g_free(text);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// Ends the run in both modes. It prints the page's JSON as one line and exits the process, so
// gtk_main does not return through this path.
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
    std::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    // "sandbox" after the folder runs the page's process in WebKit's sandbox, as the program may.
    const bool sandboxed = argc == 4 && std::string_view{argv[3]} == "sandbox";
    // Accepts exactly two arguments after the program name, or three when the third is "sandbox".
    // The mode word itself is not checked, so anything other than start runs the ipc mode.
    if (argc != 3 && !sandboxed) {
        std::fprintf(stderr, "usage: desktop_webview_probe start <built folder> [sandbox] | ipc <megabytes>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    const std::string mode = argv[1];
    // An ephemeral context keeps no cache or storage on disk, so each run starts cold.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // Sandboxing must be chosen before the view starts its web process, which means before any
    // load.
    webkit_web_context_set_sandbox_enabled(context, sandboxed ? TRUE : FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The done handler serves both modes. Reply and fetchBase64 are registered with replies, so
    // the page's postMessage promises resolve with the values these handlers return.
    g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "done");
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "reply", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "fetchBase64", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::reply", G_CALLBACK(on_reply_message), nullptr);
    g_signal_connect(content, "script-message-with-reply-received::fetchBase64", G_CALLBACK(on_fetch_base64), nullptr);

    std::string uri;
    if (mode == "start") {
        // Report when the page's load event has ended, on the wall clock.
        const char* report = "addEventListener('load', () => setTimeout(() => {"
                             " const n = performance.getEntriesByType('navigation')[0];"
                             " window.webkit.messageHandlers.done.postMessage(JSON.stringify({ loadEventEndEpochMs: "
                             "performance.timeOrigin + n.loadEventEnd }));"
                             "}, 0));";
        // Injected at document start in the top frame so that the load listener exists before load
        // fires. The zero timeout lets loadEventEnd be filled in, since it is still zero while
        // load handlers run.
        WebKitUserScript* script =
            webkit_user_script_new(report, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        // g_filename_to_uri converts only absolute paths, so the built folder must be given as an
        // absolute path.
        gchar* file_uri = g_filename_to_uri((std::string{argv[2]} + "/index.html").c_str(), nullptr, nullptr);
        uri = file_uri;
        g_free(file_uri);
    } else {
        // The payload is megabytes × 1048576 bytes, each set to 7. An argument of 3 gives 3145728
        // bytes, which matches the size the page derives from the same number in its mb query.
        g_payload.assign(static_cast<std::size_t>(std::atoi(argv[2])) * 1024 * 1024, 7);
        webkit_web_context_register_uri_scheme(context, "probe", on_probe_request, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, "probe");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "probe");
        uri = std::string{"probe://localhost/page?mb="} + argv[2];
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    // Lets a page loaded from disk read sibling files over file URLs.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    // Page console output also goes to standard output, alongside the JSON line.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    // Printed on standard error after the load is requested. It uses the same epoch clock as
    // loadEventEndEpochMs, so the two figures can be subtracted.
    std::fprintf(stderr, "probe started at %.0f\n", now_ms());
    // Runs the GTK loop; the process normally ends inside on_done rather than by returning here.
    gtk_main();
    return 0;
}
