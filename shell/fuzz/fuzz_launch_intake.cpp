// What a later launch hands to the running instance, as any process on the session bus may send it: the
// action's parameter (argument vector and working folder, in GVariant's serialised form) read back, then
// every PDF among the arguments taken in (path checks, the queue, the page's read of a queued file). The
// same bytes also go through the first launch's own argument scan and, as text, through the path of a
// held reply's part request.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "app/commands.hpp"
#include "app/intake.hpp"
#include "app/pending_pdf.hpp"
#include "webview/gtk/launch_hand_over.hpp"
#include "webview/ipc_protocol.hpp"

namespace {

using namespace brisel;

class LaunchedApp final : public app::AppHandle {
public:
    app::PendingPdfState& pending_pdf_state() override { return m_state; }
    std::vector<std::string> process_arguments() const override { return m_arguments; }
    bool emit_to_all(std::string_view, const nlohmann::ordered_json& payload) override {
        static_cast<void>(payload.dump());
        return true;
    }
    void focus_window(std::string_view) override {}
    bool open_document(const std::filesystem::path&) override { return false; }
    std::filesystem::path temp_dir() const override { return "/nonexistent-brisel-fuzz"; }
    std::optional<std::filesystem::path> runtime_dir() const override { return std::nullopt; }

    std::vector<std::string> m_arguments;

private:
    app::PendingPdfState m_state;
};

/// Takes every queued entry as the page would; the queue is empty afterwards.
void read_all_queued(LaunchedApp& app) {
    auto front = app::take_pending_pdf(app.pending_pdf_state());
    while (front.ok() && !front.value().is_null()) {
        const std::string token = front.value()["token"].get<std::string>();
        static_cast<void>(app::read_pending_pdf(app.pending_pdf_state(), token));
        if (app::read_pending_pdf(app.pending_pdf_state(), token).ok()) {
            std::abort(); // a token serves once
        }
        front = app::take_pending_pdf(app.pending_pdf_state());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
                              nullptr, nullptr);
        return true;
    }();
    static_cast<void>(quiet);

    const std::string_view text{reinterpret_cast<const char*>(data), size};
    if (const auto part = webview::parse_reply_part(text)) {
        // Only "<id>/<index>", two decimal numbers, names a part.
        const std::size_t slash = text.find('/');
        const auto digits = [](std::string_view part) {
            return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!digits(text.substr(0, slash)) || !digits(text.substr(slash + 1))) {
            std::abort();
        }
    }

    GBytes* bytes = g_bytes_new(data, size);
    GVariant* parameter =
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(webview::gtk::kForwardLaunchType), bytes, FALSE));
    g_bytes_unref(bytes);
    const webview::gtk::ForwardedLaunch launch = webview::gtk::read_launch_parameter(parameter);
    g_variant_unref(parameter);

    LaunchedApp later;
    app::on_second_instance(later, launch.argv, launch.working_folder);
    read_all_queued(later);

    LaunchedApp first;
    first.m_arguments = launch.argv;
    app::setup_app(first);
    read_all_queued(first);
    return 0;
}
