// The HTTP client against a real HTTPS server on 127.0.0.1 (openssl s_server) whose self-signed certificate
// only the test's client trusts.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "update/update_setup.hpp"
#include "update/updater.hpp"

namespace brisel::update {
namespace {

namespace fs = std::filesystem;

// Asks the kernel for an unused loopback port: binding with a zeroed sin_port lets it choose one,
// getsockname reads that choice back, and closing the socket frees the port for the server started
// later.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// The real HTTPS client, keeping the address of every request it sends.
class RecordingClient final : public HttpClient {
public:
    // The certificate path is passed to the real client so that it trusts the self-signed server
    // started by the fixture.
    explicit RecordingClient(const fs::path& certificate) : m_client{"test", certificate.string()} {}
    [[nodiscard]] Result<HttpResponse> get(const HttpRequest& request) const override {
        asked.push_back(request.url);
        return m_client.get(request);
    }
    // Mutable because get is const; it collects every URL asked for, including the feed request
    // made by check, so an empty list means no request was sent at all.
    mutable std::vector<std::string> asked;

private:
    CurlHttpClient m_client;
};

/// A hand-off that exists but starts nothing: the update service then works as on Windows.
class StartsNothing final : public InstallerLauncher {
public:
    // Returns a default-constructed Status and ignores the bytes, so an updater built with it has
    // a hand-off.
    [[nodiscard]] Status launch(const Bytes&) override { return {}; }
};

// Each test gets its own temporary folder, a fresh certificate and an openssl s_server process
// that serves that folder's files, and all of them are removed in TearDown.
class LocalHttpsServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("openssl version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "openssl is not installed";
        }
        // The process id in the folder name keeps test processes that run side by side from
        // sharing files.
        m_folder = fs::temp_directory_path() / ("https-test-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "updates");
        const std::string make_certificate =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            (m_folder / "key.pem").string() + " -out " + (m_folder / "cert.pem").string() + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(make_certificate.c_str()), 0);
        std::ofstream{m_folder / "updates" / "latest.json"} << R"({"version":"2.2.4"})";
        std::ofstream{m_folder / "updates" / "offer.json"}
            << R"({"version":"2.2.4","url":"https://updates.test/setup.exe","signature":"c2ln"})";
        // A feed that sends far more than a manifest: 1 MiB of blanks, as a host streaming spaces would.
        std::ofstream{m_folder / "updates" / "blanks.json"} << std::string(1024 * 1024, ' ');
        m_port = free_port();
        // The child becomes the server; the parent keeps its pid so that TearDown can stop it.
        m_server = ::fork();
        if (m_server == 0) {
            // With -WWW, s_server serves request paths as files relative to its working directory,
            // so /updates/latest.json maps to the file written above.
            fs::current_path(m_folder);
            const std::string accept = "127.0.0.1:" + std::to_string(m_port);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", "cert.pem", "-key",
                     "key.pem", "-WWW", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Tests may only start once the port accepts connections, or their first request could be
        // refused.
        wait_until_listening();
    }

    void TearDown() override {
        // SIGTERM stops the server, and waitpid waits until the child has exited before the folder
        // is removed.
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        fs::remove_all(m_folder);
    }

    void wait_until_listening() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
        // Tries a plain TCP connect every 50 ms for up to 10 seconds; a successful connect means
        // s_server is listening.
        while (std::chrono::steady_clock::now() < deadline) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
        }
        FAIL() << "the HTTPS server did not start";
    }

    [[nodiscard]] std::string url(std::string_view path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + std::string{path};
    }

    fs::path m_folder;
    int m_port{0};
    pid_t m_server{-1};
};

// The client is given the fixture's certificate, so the TLS handshake with the self-signed server
// succeeds.
TEST_F(LocalHttpsServer, FetchesFromAServerItTrusts) {
    const CurlHttpClient client{"test", (m_folder / "cert.pem").string()};
    const auto response =
        client.get({url("/updates/latest.json"), {{"Accept", "application/json"}}, std::chrono::seconds{10}, 1000});
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response.value().status, 200);
    EXPECT_EQ(std::string(response.value().body.begin(), response.value().body.end()), R"({"version":"2.2.4"})");
}

TEST_F(LocalHttpsServer, StopsABodyAtTheRequestsLimit) {
    const CurlHttpClient client{"test", (m_folder / "cert.pem").string()};
    const struct {
        std::uint64_t limit;
        bool fits;
    } cases[] = {{19, true}, {18, false}, {0, false}};
    for (const auto& entry : cases) {
        const auto response = client.get({url("/updates/latest.json"), {}, std::chrono::seconds{10}, entry.limit});
        ASSERT_EQ(response.ok(), entry.fits) << entry.limit;
        if (!entry.fits) {
            EXPECT_NE(response.error().find("passou do limite de " + describe_size(entry.limit)), std::string::npos)
                << response.error();
        }
    }
}

TEST_F(LocalHttpsServer, RefusesACertificateItDoesNotTrust) {
    // Without the certificate, the client does not accept the server's self-signed one.
    const CurlHttpClient client{"test"};
    const auto response = client.get({url("/updates/latest.json"), {}, std::chrono::seconds{10}, 1000});
    ASSERT_FALSE(response.ok());
}

TEST_F(LocalHttpsServer, UpdateCheckReadsTheFeedOverHttps) {
    const auto check = [&](std::string_view path) {
        // platform_keys names linux-x86_64, but offer.json gives a top-level url, which the check
        // accepts here without a per-platform entry.
        const Updater updater{UpdaterSettings{.endpoints = {url(path)},
                                              .public_key = "",
                                              .current_version = *context::SemanticVersion::parse("2.2.3"),
                                              .platform_keys = {"linux-x86_64"}},
                              std::make_shared<CurlHttpClient>("test", (m_folder / "cert.pem").string()),
                              std::make_shared<StartsNothing>()};
        return updater.check(std::chrono::seconds{10});
    };
    const auto offered = check("/updates/offer.json");
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered.value());
    EXPECT_EQ(offered.value()->version.to_string(), "2.2.4");

    const auto blanks = check("/updates/blanks.json");
    ASSERT_FALSE(blanks.ok());
    // The 1000-byte request limit is not in play here: the updater applies its own feed cap,
    // reported as 256 KB, and the 1 MiB of blanks goes past it.
    EXPECT_NE(blanks.error().find("passou do limite de 256 KB"), std::string::npos) << blanks.error();

    const auto missing = check("/updates/missing.json");
    ASSERT_FALSE(missing.ok()) << "a 404 fails the check";
    // latest.json is newer than 2.2.3 but has no url, so the check fails and names the missing
    // field.
    const auto invalid = check("/updates/latest.json");
    ASSERT_FALSE(invalid.ok());
    EXPECT_NE(invalid.error().find("`url`"), std::string::npos) << invalid.error();
}

TEST_F(LocalHttpsServer, ABuildWithoutAnInstallerHandOffOffersAndDownloadsNothing) {
    // Feeds that would offer 2.2.4 to this system: a download for every platform, and one for Linux.
    const std::string setup = url("/setup.exe");
    // Written at the folder root, so the server offers it at /setup.exe, the address both feeds
    // point to.
    std::ofstream{m_folder / "setup.exe"} << "MZ";
    std::ofstream{m_folder / "updates" / "everyone.json"} << R"({"version":"2.2.4","url":")" << setup
                                                          << R"(","signature":"c2ln"})";
    std::ofstream{m_folder / "updates" / "linux.json"} << R"({"version":"2.2.4","platforms":{"linux-x86_64":{"url":")"
                                                       << setup << R"(","signature":"c2ln"}}})";
    std::vector<std::string> logged;
    // set_sink returns the sink it replaces; that sink is put back at the end so later tests log
    // as before.
    const log::Sink previous =
        log::set_sink([&](log::Level, std::string_view, std::string_view message) { logged.emplace_back(message); });
    for (const char* feed : {"/updates/everyone.json", "/updates/linux.json"}) {
        // Returns the client next to the Updater so that the test can read the URLs this updater
        // asked for.
        const auto make = [&](std::shared_ptr<InstallerLauncher> launcher) {
            auto client = std::make_shared<RecordingClient>(m_folder / "cert.pem");
            return std::pair{Updater{UpdaterSettings{.endpoints = {url(feed)},
                                                     .public_key = "",
                                                     .current_version = *context::SemanticVersion::parse("2.2.3"),
                                                     .platform_keys = this_platform_keys()},
                                     client, std::move(launcher)},
                             client};
        };
        // Where a hand-off exists, these feeds offer the update.
        const auto [offering, offering_client] = make(std::make_shared<StartsNothing>());
        const auto offered = offering.check(std::chrono::seconds{10});
        ASSERT_TRUE(offered.ok()) << feed << ": " << offered.error();
        ASSERT_TRUE(offered.value()) << feed;
        EXPECT_EQ(offered.value()->download.url, setup) << feed;

        // Clears the lines logged while the first updater checked, so the count below covers only
        // the second updater's check.
        logged.clear();
        // Built with UnavailableInstallerLauncher, so this updater has no installer hand-off.
        const auto [updater, client] = make(std::make_shared<UnavailableInstallerLauncher>());
        const auto checked = updater.check(std::chrono::seconds{10});
        ASSERT_TRUE(checked.ok()) << feed << ": " << checked.error();
        EXPECT_FALSE(checked.value()) << feed << ": no update is offered";
        EXPECT_EQ(logged.size(), 1u) << feed << ": one log line says why";
        // Even an offer made elsewhere is not fetched.
        const auto downloaded = updater.download(*offered.value());
        ASSERT_FALSE(downloaded.ok()) << feed;
        EXPECT_NE(downloaded.error().find("Windows"), std::string::npos) << downloaded.error();
        EXPECT_EQ(client->asked, std::vector<std::string>{}) << feed << ": nothing was asked of the update host";
    }
    // Restores the sink captured at the start; the lambda it replaces refers to the local vector
    // logged.
    log::set_sink(previous);
}

} // namespace
} // namespace brisel::update
