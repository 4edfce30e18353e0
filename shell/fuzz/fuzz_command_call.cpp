// A command call as the page posts it to the command channel: the first line is the request's path and
// query, the rest its body. It is parsed, passed through the permission table and answered by the program's
// own commands or the service commands through the router, with a platform that does nothing and a feed that offers
// nothing. Every call must be answered exactly once, and every answer must encode.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "update/updater.hpp"
#include "webview/command_router.hpp"
#include "webview/ipc_protocol.hpp"
#include "webview/permissions.hpp"
#include "webview/service_commands.hpp"

namespace {

using namespace brisel;

/// A temporary folder that does not exist: a print copy is refused before anything is written.
const std::filesystem::path kMissingFolder = "/nonexistent/brisel-fuzz";

class QuietPlatform final : public webview::PlatformServices {
public:
    void show_save_dialog(std::string_view, webview::SaveDialogOptions,
                          std::function<void(std::optional<std::filesystem::path>)> done) override {
        done(std::nullopt);
    }
    std::optional<std::string> window_title(std::string_view) override { return "Brisel PDF - Quenfor"; }
    void request_window_close(std::string_view) override {}
    void destroy_window(std::string_view) override {}
    void restart() override {}
    void emit(std::string_view, const nlohmann::ordered_json& payload) override {
        static_cast<void>(payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    void run_in_background(std::function<void()> task) override { task(); }
    void run_on_main_thread(std::function<void()> task) override { task(); }
};

class NoUpdates final : public update::HttpClient {
public:
    Result<update::HttpResponse> get(const update::HttpRequest&) const override {
        return update::HttpResponse{204, {}};
    }
};

class OfflineApp final : public app::AppHandle {
public:
    app::PendingPdfState& pending_pdf_state() override { return m_state; }
    std::vector<std::string> process_arguments() const override { return {"brisel-pdf"}; }
    bool emit_to_all(std::string_view, const nlohmann::ordered_json&) override { return true; }
    void focus_window(std::string_view) override {}
    bool open_document(const std::filesystem::path&) override { return false; }
    std::filesystem::path temp_dir() const override { return kMissingFolder; }
    std::optional<std::filesystem::path> runtime_dir() const override { return std::nullopt; }

private:
    app::PendingPdfState m_state;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietPlatform platform;
    static webview::ServiceCommands commands{
        platform,
        std::make_shared<update::Updater>(
            update::UpdaterSettings{.endpoints = {"https://updates.test/updates/latest.json"},
                                    .public_key = "",
                                    .current_version = *context::SemanticVersion::parse("2.2.3"),
                                    .platform_keys = {"windows-x86_64-nsis", "windows-x86_64"}},
            std::make_shared<NoUpdates>(), std::make_shared<update::UnavailableInstallerLauncher>()),
        // A folder that cannot be made: a draft write fails there instead of filling the disk.
        kMissingFolder / "drafts"};
    static OfflineApp app;
    static webview::CommandRouter router{webview::PermissionAuthority{webview::compiled_permission_table()},
                                         [](webview::Invocation invocation, webview::ReplyChannel reply) {
                                             commands.dispatch(std::move(invocation), std::move(reply));
                                         },
                                         [](webview::Invocation invocation, webview::ReplyChannel& reply) {
                                             auto answer = app::dispatch_command(app, std::move(invocation));
                                             if (answer) {
                                                 reply.send(std::move(*answer));
                                             }
                                             return answer.has_value();
                                         },
                                         app::command_body_limit};
    router.accept_calls();

    const std::string_view input{reinterpret_cast<const char*>(data), size};
    const std::size_t line_end = std::min(input.find('\n'), input.size());
    const std::string_view target = input.substr(0, line_end);
    const std::string_view body = line_end < input.size() ? input.substr(line_end + 1) : std::string_view{};
    const std::size_t question = std::min(target.find('?'), target.size());
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question < target.size() ? target.substr(question + 1) : std::string_view{};

    auto parsed = webview::parse_invocation(path, query, webview::Bytes(body.begin(), body.end()));
    if (auto* error = std::get_if<webview::ProtocolError>(&parsed)) {
        static_cast<void>(webview::encode_reply(webview::Rejection{error->message}));
        return 0;
    }
    auto& invocation = std::get<webview::Invocation>(parsed);
    invocation.window_label = "main";
    // The check made before a body is read refuses only calls that would fail anyway: never one that the
    // router answers with a success.
    const auto admitted = router.admit(invocation.command, "main", webview::PageOrigin::Local);
    std::optional<webview::Reply> answer;
    int answers = 0;
    webview::ReplyChannel reply{invocation.command, [&](webview::Reply sent) {
                                    ++answers;
                                    answer = std::move(sent);
                                }};
    router.route(std::move(invocation), webview::PageOrigin::Local, std::move(reply));
    if (answers != 1) {
        std::abort(); // a call the page would wait on forever, or one answered twice
    }
    if (std::holds_alternative<webview::Rejection>(admitted) && !std::holds_alternative<webview::Rejection>(*answer)) {
        std::abort(); // a working call refused before its body
    }
    static_cast<void>(webview::encode_reply(*answer));
    return 0;
}
