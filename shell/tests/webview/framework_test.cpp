/*
 * Tests framework pieces with fakes. `RecordingService` logs its name when started and returns a
 * fixed outcome. `FakeHost` exposes a default context and a switch for whether the single-instance
 * claim succeeds. The tests cover start order and early stop in `start_services`, the
 * single-instance and updater services, one-value-per-type state, and the scripts handed to the
 * page.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webview/application.hpp"
#include "webview/page_bridge.hpp"
#include "webview/services.hpp"

namespace brisel::webview {
namespace {

// A service that logs its name on start and returns the outcome it was built with, so start order
// and stopping are visible.
class RecordingService final : public Service {
public:
    RecordingService(std::string name, std::vector<std::string>& log, ServiceStart outcome)
        : m_name{std::move(name)}, m_log{log}, m_outcome{outcome} {}
    std::string_view name() const override { return m_name; }
    ServiceStart start(ServiceHost&) override {
        m_log.push_back(m_name);
        return m_outcome;
    }

private:
    std::string m_name;
    // Refers to the test's log, which must outlive the service.
    std::vector<std::string>& m_log;
    ServiceStart m_outcome;
};

class FakeHost final : public ServiceHost {
public:
    const context::AppContext& context() const override { return m_context; }
    // Ignores the handler and answers with `m_primary`, so a test flips it to act as a second
    // instance.
    bool claim_single_instance(SecondInstanceHandler) override { return m_primary; }

    context::AppContext m_context;
    bool m_primary{true};
};

TEST(StartServices, RunInOrderAndStopAtTheFirstThatEndsTheProcess) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<RecordingService>("single-instance", log, ServiceStart::Continue));
    services.push_back(std::make_unique<RecordingService>("file-system", log, ServiceStart::EndProcess));
    services.push_back(std::make_unique<RecordingService>("dialogs", log, ServiceStart::Continue));
    FakeHost host;
    EXPECT_EQ(start_services(services, host), ServiceStart::EndProcess);
    // "dialogs" never starts, because `start_services` stops after the first service that ends the
    // process.
    EXPECT_EQ(log, (std::vector<std::string>{"single-instance", "file-system"}));
}

TEST(SingleInstanceService, EndsTheProcessWhenAnotherInstanceRuns) {
    FakeHost host;
    SingleInstanceService service{[](Application&, std::vector<std::string>, std::filesystem::path) {}};
    EXPECT_EQ(service.start(host), ServiceStart::Continue);
    host.m_primary = false;
    // The same service, started again with the claim refused, now ends the process.
    EXPECT_EQ(service.start(host), ServiceStart::EndProcess);
}

TEST(UpdaterService, TakesEndpointAndKeyFromTheConfiguration) {
    FakeHost host;
    host.m_context.config.updater = {{"endpoints", {"https://updates.example/updates/latest.json"}},
                                     {"pubkey", "a2V5"}};
    UpdaterService updater;
    EXPECT_EQ(updater.start(host), ServiceStart::Continue);
    EXPECT_EQ(updater.endpoints(), (std::vector<std::string>{"https://updates.example/updates/latest.json"}));
    EXPECT_EQ(updater.public_key(), "a2V5");
}

TEST(ManagedStates, OneValuePerTypeAndAMissingOneEndsTheProcess) {
    ManagedStates states;
    states.emplace<std::vector<int>>(3, 7);
    EXPECT_EQ(states.get<std::vector<int>>().size(), 3u);
    // `EXPECT_EXIT` runs each statement in a child process. Both misuses must exit with code 101
    // and print the given text.
    EXPECT_EXIT(states.emplace<std::vector<int>>(), ::testing::ExitedWithCode(101), "registered twice");
    EXPECT_EXIT((void)states.get<std::string>(), ::testing::ExitedWithCode(101), "not registered");
}

TEST(PageBridge, EventScriptEmbedsNameAndPayloadAsJson) {
    const auto script =
        event_script("pdf-open-requested", nlohmann::ordered_json{{"token", "1-0"}, {"name", "</script>\"x\".pdf"}});
    EXPECT_EQ(
        script,
        R"(globalThis.__BRISEL_SHELL__?.dispatchEvent("pdf-open-requested", {"token":"1-0","name":"</script>\"x\".pdf"});)");
    // The bridge script carries the base URL it was given as a quoted `ipcBaseUrl` value.
    EXPECT_NE(bridge_script("ipc://localhost/").find(R"(ipcBaseUrl: "ipc://localhost/")"), std::string::npos);
}

} // namespace
} // namespace brisel::webview
