// Process entry of the desktop program: assembles the application on the web-view framework, builds the
// compiled context on its own thread and hands both to the framework's event loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/commands.hpp"
#include "app/intake.hpp"
#include "app/messages.hpp"
#include "app/pending_pdf.hpp"
#include "base/log.hpp"
#include "context/app_context.hpp"
#include "webview/application.hpp"
#include "webview/services.hpp"

namespace brisel {

namespace {

// Stack size, 8 MiB, given to the thread that runs build_app_context.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "context-build";

/// The shell's logic sees the running application through this slice of it.
class ShellAppHandle final : public app::AppHandle {
public:
    // Holds only a reference, so each hook below builds one on its stack for the length of a
    // single call.
    explicit ShellAppHandle(webview::Application& app) : m_app{app} {}

    // This is the state object that builder.manage registers in run.
    app::PendingPdfState& pending_pdf_state() override { return m_app.state<app::PendingPdfState>(); }
    std::vector<std::string> process_arguments() const override { return m_app.process_arguments(); }
    bool emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) override {
        return m_app.emit(event, payload);
    }
    // A label with no open window is ignored.
    void focus_window(std::string_view label) override {
        if (webview::Window* window = m_app.get_window(label)) {
            window->set_focus();
        }
    }
    bool open_document(const std::filesystem::path& file) override { return m_app.open_with_default_application(file); }
    std::filesystem::path temp_dir() const override { return m_app.temp_dir(); }
    std::optional<std::filesystem::path> runtime_dir() const override {
        // An unset or empty XDG_RUNTIME_DIR gives no folder rather than a relative path.
        const char* folder = std::getenv("XDG_RUNTIME_DIR");
        if (folder == nullptr || *folder == '\0') {
            return std::nullopt;
        }
        return std::filesystem::path{folder};
    }

private:
    webview::Application& m_app;
};

void setup_hook(webview::Application& app) {
    ShellAppHandle handle{app};
    app::setup_app(handle);
}

void second_instance(webview::Application& app, std::vector<std::string> argv, std::filesystem::path working_folder) {
    ShellAppHandle handle{app};
    app::on_second_instance(handle, argv, working_folder);
}

/// Answers the program's own page commands; the framework's router rejects the names it does not know.
bool command_handler(webview::Application& app, webview::Invocation invocation, webview::ReplyChannel& reply) {
    ShellAppHandle handle{app};
    std::optional<webview::Reply> answer = app::dispatch_command(handle, std::move(invocation));
    // Returning false leaves the invocation to the router's rejection of unknown names; a reply is
    // sent only when dispatch_command produced an answer.
    if (!answer) {
        return false;
    }
    reply.send(std::move(*answer));
    return true;
}

void log_to_stderr(log::Level, std::string_view target, std::string_view message) {
    // Every level is printed as "WARN". The precision form prints each view by its length, since
    // string views need not end in a null byte.
    std::fprintf(stderr, "WARN %.*s: %.*s\n", static_cast<int>(target.size()), target.data(),
                 static_cast<int>(message.size()), message.data());
}

/// What the context thread hands back through the join.
struct ContextOutcome {
    // Moved into the thread and from there into the context. After the join, built holds a value
    // only on success, and failure holds the text otherwise.
    context::AssetTable assets;
    std::optional<context::AppContext> built;
    std::string failure;
};

void* context_thread_body(void* outcome_pointer) {
    auto* outcome = static_cast<ContextOutcome*>(outcome_pointer);
    // Every exception is caught here, because one leaving the thread's start routine would not
    // reach the caller through the join.
    try {
        outcome->built.emplace(context::build_app_context(std::move(outcome->assets)));
    } catch (const std::exception& error) {
        outcome->failure = error.what();
    } catch (...) {
        outcome->failure = "unknown error";
    }
    return nullptr;
}

/// Builds the context on a thread with an 8 MiB stack and waits for it.
context::AppContext build_context_on_own_thread(context::AssetTable assets) {
    ContextOutcome outcome{.assets = std::move(assets), .built = std::nullopt, .failure = {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    const int created = pthread_create(&thread, &attributes, context_thread_body, &outcome);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        webview::fatal_error("unable to create thread with 8MiB stack");
    }
    // The name is set after creation, so the thread may already be running under no name.
    pthread_setname_np(thread, kContextThreadName);
    // Joining blocks until the build ends. This keeps outcome, on this stack, alive for the thread
    // and makes its writes visible here.
    pthread_join(thread, nullptr);
    if (!outcome.built) {
        webview::fatal_error(std::string{app::messages::kContextFailed} + outcome.failure);
    }
    return std::move(*outcome.built);
}

// The log sink is set first so later warnings reach stderr, and the context is fully built before
// the builder runs.
void run() {
    log::set_sink(log_to_stderr);
    webview::Builder builder;
    builder.manage<app::PendingPdfState>();
    builder.plugin(std::make_unique<webview::SingleInstanceService>(second_instance))
        .plugin(std::make_unique<webview::UpdaterService>());
    builder.setup(setup_hook);
    builder.invoke_handler(command_handler);
    builder.body_limits(app::command_body_limit);

    context::AppContext app_context = build_context_on_own_thread(context::compiled_asset_table());
    // A failed run yields an error whose description goes into the fatal message.
    if (const auto error = std::move(builder).run(std::move(app_context))) {
        webview::fatal_error(std::string{app::messages::kRunFailed} + ": " + error->description);
    }
}

} // namespace

} // namespace brisel

// Exits with 0 once run returns.
int main() {
    brisel::run();
    return 0;
}
