#include "webview/gtk/uri_schemes.hpp"

#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "context/asset_serving.hpp"
#include "context/config_values.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/gtk_runtime.hpp"
#include "webview/gtk/held_replies.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/short_read_stream.hpp"
#include "webview/ipc_protocol.hpp"

namespace brisel::webview::gtk {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The engine reads a scheme response 8 KiB at a time and sends each piece to the page's process as one
// message. A message above 4 KiB travels through a shared-memory region mapped and unmapped for it alone,
// and each unmapping interrupts every CPU the process runs on: for a 100 MB reply that was most of the
// shell's CPU time, and it grows with the machine's load. Pieces this short travel in the message itself
// (measured: 20 MB reached the page two to four times sooner).
constexpr gsize kResponsePieceBytes = 3840;

/// Finishes `request` with the bytes of `body` (WebKit reads them without a copy).
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
            const Headers& headers) {
    const gsize size = g_bytes_get_size(body);
    auto stream = GObjectPtr<GInputStream>::adopt(short_read_stream_new(body, kResponsePieceBytes));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    // The content type set on its own is lost once headers are set: it goes into the header set as well.
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* header_set = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(header_set, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers) {
        soup_message_headers_replace(header_set, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), header_set);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
            const Headers& headers) {
    auto* owned = new Bytes{std::move(body)};
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
    finish(request, status, content_type, bytes, headers);
    g_bytes_unref(bytes);
}

const Headers& ipc_headers() {
    static const Headers headers{{"Access-Control-Allow-Origin", std::string{context::kPageOrigin}},
                                 {"Access-Control-Allow-Methods", "POST"},
                                 {"Cache-Control", "no-store"}};
    return headers;
}

constexpr std::string_view kHeldReplyType = "application/vnd.brisel.reply-parts+json";
constexpr std::string_view kReplyPartPath = "/.reply/";

void finish_ipc(WebKitURISchemeRequest* request, Reply reply) {
    HttpReply http = encode_reply(std::move(reply));
    finish(request, http.status, http.content_type, std::move(http.body), ipc_headers());
}

/// Finishes a command's call with its reply; a large byte reply is held, and the call answers its descriptor.
void finish_call(WebKitURISchemeRequest* request, Reply reply, HeldReplies& held) {
    if (auto* bytes = std::get_if<BytesReply>(&reply);
        bytes != nullptr && bytes->bytes.size() > HeldReplies::kHeldReplyBytes) {
        const std::size_t size = bytes->bytes.size();
        const std::uint64_t id = held.hold(std::move(bytes->bytes), webkit_uri_scheme_request_get_web_view(request));
        const nlohmann::ordered_json descriptor{{"id", id}, {"size", size}, {"parts", HeldReplies::kParts}};
        const std::string text = descriptor.dump();
        finish(request, 200, std::string{kHeldReplyType}, Bytes{text.begin(), text.end()}, ipc_headers());
        return;
    }
    finish_ipc(request, std::move(reply));
}

/// Serves one part of a held reply ("/.reply/<id>/<index>") to the view that received its descriptor.
void serve_reply_part(WebKitURISchemeRequest* request, std::string_view target, WebKitWebView* view,
                      HeldReplies& held) {
    const std::string_view rest = target.substr(kReplyPartPath.size());
    const std::size_t slash = rest.find('/');
    std::uint64_t id = 0;
    std::size_t index = HeldReplies::kParts;
    if (slash != std::string_view::npos) {
        std::from_chars(rest.data(), rest.data() + slash, id);
        std::from_chars(rest.data() + slash + 1, rest.data() + rest.size(), index);
    }
    GBytes* part = held.take_part(id, index, view);
    if (part == nullptr) {
        finish_ipc(request, errors::unknown_reply());
        return;
    }
    finish(request, 200, "application/octet-stream", part, ipc_headers());
    g_bytes_unref(part);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer runtime_pointer) {
    const auto& app_context = static_cast<GtkRuntime*>(runtime_pointer)->context();
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    auto served = context::serve_asset(*app_context.assets, app_context.config.security.content_security_policy,
                                       path != nullptr ? path : "/");
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    Headers headers{{"X-Content-Type-Options", "nosniff"}};
    if (served->content_security_policy) {
        headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
    }
    finish(request, 200, served->content_type, std::move(served->body), headers);
}

/// A command whose body is still being read.
struct PendingCall {
    GtkRuntime* runtime;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<WebKitWebView> view;
};

void dispatch_call(std::unique_ptr<PendingCall> call, Bytes body) {
    WebKitURISchemeRequest* request = call->request.get();
    MainWindow* window = call->runtime->window_of(call->view.get());
    if (window == nullptr || window->label() != context::kMainWindowLabel || !window->shows_own_page()) {
        finish_ipc(request, errors::outside_main_page());
        return;
    }
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const std::string origin{context::kIpcOrigin};
    if (!uri.starts_with(origin + "/")) {
        finish_ipc(request, errors::refused("endereço de comando inválido."));
        return;
    }
    const std::string_view target = uri.substr(origin.size());
    if (target.starts_with(kReplyPartPath)) {
        serve_reply_part(request, target, call->view.get(), call->runtime->held_replies());
        return;
    }
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    auto parsed = parse_invocation(path, query, std::move(body));
    if (auto* error = std::get_if<ProtocolError>(&parsed)) {
        finish_ipc(request, Rejection{error->message});
        return;
    }
    auto shared_request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(call->request));
    Invocation& invocation = std::get<Invocation>(parsed);
    GtkRuntime* runtime = call->runtime;
    ReplyChannel reply{invocation.command, [shared_request, runtime](Reply answer) {
                           finish_call(shared_request->get(), std::move(answer), runtime->held_replies());
                       }};
    call->runtime->handle_invocation(*window, std::move(invocation), std::move(reply));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer call_pointer) {
    std::unique_ptr<PendingCall> call{static_cast<PendingCall*>(call_pointer)};
    GError* error = nullptr;
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
        finish_ipc(call->request.get(), Rejection{std::string{"Não foi possível ler a chamada: "} + error->message});
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    Bytes body(data, data + size);
    g_bytes_unref(bytes);
    dispatch_call(std::move(call), std::move(body));
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer runtime_pointer) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string_view verb = method != nullptr ? method : "GET";
    if (verb == "OPTIONS") {
        finish(request, 204, "text/plain", {}, ipc_headers());
        return;
    }
    if (verb != "POST") {
        finish_ipc(request, errors::refused("os comandos são enviados com POST."));
        return;
    }
    auto call = std::make_unique<PendingCall>(
        PendingCall{static_cast<GtkRuntime*>(runtime_pointer), GObjectPtr<WebKitURISchemeRequest>::retain(request),
                    GObjectPtr<WebKitWebView>::retain(webkit_uri_scheme_request_get_web_view(request))});
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        dispatch_call(std::move(call), {});
        return;
    }
    // Read the body without blocking the main loop: large arguments arrive in pieces.
    GOutputStream* sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(sink, body,
                                 static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                 G_PRIORITY_DEFAULT, nullptr, on_body_read, call.release());
    g_object_unref(sink); // the splice holds its own reference
    g_object_unref(body);
}

} // namespace

void register_uri_schemes(WebKitWebContext* web_context, GtkRuntime& runtime) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    for (const std::string_view scheme : {context::kPageScheme, context::kIpcScheme}) {
        const std::string name{scheme};
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    webkit_web_context_register_uri_scheme(web_context, std::string{context::kPageScheme}.c_str(), on_page_request,
                                           &runtime, nullptr);
    webkit_web_context_register_uri_scheme(web_context, std::string{context::kIpcScheme}.c_str(), on_ipc_request,
                                           &runtime, nullptr);
}

} // namespace brisel::webview::gtk
