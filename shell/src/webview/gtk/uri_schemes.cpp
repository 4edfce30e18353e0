#include "webview/gtk/uri_schemes.hpp"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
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
    const auto named = parse_reply_part(target.substr(kReplyPartPath.size()));
    GBytes* part = named ? held.take_part(named->id, named->index, view) : nullptr;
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

/// A command call whose request was checked and whose body is still being read.
struct PendingCall {
    GtkRuntime* runtime;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<WebKitWebView> view;
    std::string path;
    std::string query;
    /// The most the body may carry, and what was read of it so far.
    std::size_t limit;
    Bytes body;
};

/// The body is read in pieces of this size, each straight into the call's buffer.
constexpr std::size_t kBodyPieceBytes = 256 * 1024;

/// The window that sent `request` when it is the main window showing our own page, else null.
MainWindow* calling_main_window(GtkRuntime& runtime, WebKitWebView* view) {
    MainWindow* window = runtime.window_of(view);
    if (window == nullptr || window->label() != context::kMainWindowLabel || !window->shows_own_page()) {
        return nullptr;
    }
    return window;
}

/// Whether `request` was made by a document of our own page, not by a frame inside it: a frame with no page
/// of its own (about:blank) shares the page's origin, but its requests name it, not the page, as referrer.
/// A worker that the page starts from one of our own scripts names that script, and so passes.
bool made_by_own_document(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) {
        return false;
    }
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    const char* referrer = soup_message_headers_get_one(headers, "Referer");
    return origin != nullptr && origin == context::kPageOrigin && referrer != nullptr &&
           std::string_view{referrer}.starts_with(std::string{context::kPageOrigin} + "/");
}

/// The body's announced length, when the request announced one.
std::optional<std::uint64_t> announced_length(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Length") : nullptr;
    std::uint64_t length = 0;
    if (value == nullptr || std::from_chars(value, value + std::string_view{value}.size(), length).ec != std::errc{}) {
        return std::nullopt;
    }
    return length;
}

void dispatch_call(std::unique_ptr<PendingCall> call) {
    WebKitURISchemeRequest* request = call->request.get();
    // The view may have left our page while the body was read.
    MainWindow* window = calling_main_window(*call->runtime, call->view.get());
    if (window == nullptr) {
        finish_ipc(request, errors::outside_main_page());
        return;
    }
    auto parsed = parse_invocation(call->path, call->query, std::move(call->body));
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
    runtime->handle_invocation(*window, std::move(invocation), std::move(reply));
}

void read_next_piece(std::unique_ptr<PendingCall> call, GInputStream* body);

void on_piece_read(GObject* source, GAsyncResult* result, gpointer call_pointer) {
    std::unique_ptr<PendingCall> call{static_cast<PendingCall*>(call_pointer)};
    auto* body = G_INPUT_STREAM(source);
    GError* error = nullptr;
    const gssize read = g_input_stream_read_finish(body, result, &error);
    if (read < 0) {
        finish_ipc(call->request.get(), Rejection{std::string{messages::kCallNotRead} + error->message});
        g_error_free(error);
        g_object_unref(body);
        return;
    }
    call->body.resize(call->body.size() - kBodyPieceBytes + static_cast<std::size_t>(read));
    if (read == 0) {
        g_object_unref(body);
        dispatch_call(std::move(call));
        return;
    }
    if (call->body.size() > call->limit) {
        finish_ipc(call->request.get(), errors::body_too_large(command_name(call->path), call->limit));
        g_object_unref(body);
        return;
    }
    read_next_piece(std::move(call), body);
}

/// Reads the next piece of the body into the call's buffer; one byte beyond the limit shows it is exceeded.
void read_next_piece(std::unique_ptr<PendingCall> call, GInputStream* body) {
    const std::size_t start = call->body.size();
    call->body.resize(start + kBodyPieceBytes);
    PendingCall* pending = call.release();
    g_input_stream_read_async(body, pending->body.data() + start, kBodyPieceBytes, G_PRIORITY_DEFAULT, nullptr,
                              on_piece_read, pending);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer runtime_pointer) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string_view verb = method != nullptr ? method : "GET";
    if (verb == "OPTIONS") {
        finish(request, 204, "text/plain", Bytes{}, ipc_headers());
        return;
    }
    if (verb != "POST") {
        finish_ipc(request, errors::refused(messages::kPostOnly));
        return;
    }
    // Every check that needs no body comes first: a refused call's body is never read.
    auto& runtime = *static_cast<GtkRuntime*>(runtime_pointer);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const MainWindow* window = calling_main_window(runtime, view);
    if (window == nullptr || !made_by_own_document(request)) {
        finish_ipc(request, errors::outside_main_page());
        return;
    }
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const std::string origin{context::kIpcOrigin};
    if (!uri.starts_with(origin + "/")) {
        finish_ipc(request, errors::refused(messages::kBadCommandAddress));
        return;
    }
    const std::string_view target = uri.substr(origin.size());
    if (target.starts_with(kReplyPartPath)) {
        serve_reply_part(request, target, view, runtime.held_replies());
        return;
    }
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    const std::string command = command_name(path);
    auto admitted = runtime.admit(*window, command);
    if (auto* refusal = std::get_if<Rejection>(&admitted)) {
        finish_ipc(request, std::move(*refusal));
        return;
    }
    const std::size_t limit = body_limit(query, std::get<std::size_t>(admitted));
    const auto length = announced_length(request);
    if (length && *length > limit) {
        finish_ipc(request, errors::body_too_large(command, limit));
        return;
    }
    auto call =
        std::make_unique<PendingCall>(PendingCall{.runtime = &runtime,
                                                  .request = GObjectPtr<WebKitURISchemeRequest>::retain(request),
                                                  .view = GObjectPtr<WebKitWebView>::retain(view),
                                                  .path = std::string{path},
                                                  .query = std::string{query},
                                                  .limit = limit,
                                                  .body = {}});
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        dispatch_call(std::move(call));
        return;
    }
    // One buffer of the announced size (and a piece to spare for the end): the body is never copied whole.
    call->body.reserve(static_cast<std::size_t>(length.value_or(0)) + kBodyPieceBytes);
    // Read without blocking the main loop: large arguments arrive in pieces.
    read_next_piece(std::move(call), body);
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
