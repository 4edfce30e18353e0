/*
 * Tests Updater against a fake HTTP client and a launcher that records what it is given. check
 * asks each endpoint in turn and offers only a higher version. download fetches the offered file
 * and checks its minisign signature and trusted comment, and install classifies the bytes before
 * handing them to the launcher. Fixture builds a new Updater on each call but shares one signer
 * and both fakes, so requests and launches add up across calls within one test. The Updater trusts
 * the signer's public key, so a changed body or comment must be refused.
 */
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "signing.hpp"
#include "update/updater.hpp"
#include "zip_fixture.hpp"

namespace brisel::update {
namespace {

using testing::SigningKey;

// The single endpoint the fixture's Updater uses unless a test passes its own list.
constexpr const char* kFeed = "https://updates.test/updates/latest.json";

/// Answers each address from a table; an address missing from it fails as an unreachable host.
class FakeHttp final : public HttpClient {
public:
    // Every request is recorded before the lookup, so tests can inspect url, timeout, headers and
    // byte limit even for failing addresses. requests is mutable because the interface's get is
    // const.
    Result<HttpResponse> get(const HttpRequest& request) const override {
        requests.push_back(request);
        const auto it = answers.find(request.url);
        if (it == answers.end()) {
            return Failure{"Falha ao acessar " + request.url + ": Could not connect"};
        }
        return it->second;
    }
    // Replaces any earlier answer for the same address, which lets a test change what the host
    // serves partway through.
    void answer(const std::string& url, long status, std::string_view body) {
        answers[url] = HttpResponse{status, Bytes(body.begin(), body.end())};
    }

    std::map<std::string, HttpResponse> answers;
    mutable std::vector<HttpRequest> requests;
};

class FakeLauncher final : public InstallerLauncher {
public:
    // Records the bytes and always succeeds, so launched.size() counts how many installers were
    // started.
    Status launch(const Bytes& download) override {
        launched.push_back(download);
        return {};
    }
    std::vector<Bytes> launched;
};

// One signer per fixture: it signs the offers, and its public key goes into every Updater the
// fixture builds.
struct Fixture {
    SigningKey signer;
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();

    // The current version is 2.2.3, and the platform keys are windows-x86_64-nsis followed by
    // windows-x86_64.
    Updater updater(std::vector<std::string> endpoints = {kFeed}) const {
        return Updater{UpdaterSettings{.endpoints = std::move(endpoints),
                                       .public_key = signer.public_key_file(),
                                       .current_version = *context::SemanticVersion::parse("2.2.3"),
                                       .platform_keys = platform_keys("windows", "x86_64", "nsis")},
                       http, launcher};
    }

    /// A manifest offering `version` with a download of `content` at "https://updates.test/setup.exe", signed
    /// with `trusted_comment` (by default as minisign signs the release's setup program).
    std::string offer(const std::string& version, const std::string& content,
                      std::optional<std::string> trusted_comment = std::nullopt) {
        // Serves the content at the fixed download address. The manifest entry is keyed only
        // "windows-x86_64", so check reaches it through the fallback key. The default comment
        // names the offered version in the file field and ends with "hashed", matching the
        // prehashed form used to sign.
        http->answer("https://updates.test/setup.exe", 200, content);
        const Bytes bytes(content.begin(), content.end());
        const std::string comment =
            trusted_comment.value_or("timestamp:1797444927\tfile:brisel-" + version + "-setup.exe\thashed");
        const nlohmann::json entry = {{"url", "https://updates.test/setup.exe"},
                                      {"signature", signer.sign(bytes, testing::Form::Prehashed, comment)}};
        return nlohmann::json{{"version", version}, {"platforms", {{"windows-x86_64", entry}}}}.dump();
    }
};

enum Outcome { None, Offer, Fails };

// A 204 means no update even when its body would offer one. Equal, lower and
// pre-release-of-current versions offer nothing, while 2.2.4 offers. Any status other than 200 or
// 204 fails even with a valid manifest body, and parse errors pass through in the message. The
// signatures here are not valid minisign data, yet "higher patch" still offers, so check does not
// verify signatures. For nesting, the object itself is level 1, so 63 arrays reach level 64 and
// pass, while 100,000 are refused by depth.
TEST(UpdateCheck, AnswersByTheFeedsStatusAndBody) {
    const struct {
        const char* name;
        long status;
        std::string body;
        Outcome outcome;
        const char* message_part;
    } cases[] = {
        {"204", 204, "", None, ""},
        {"204 with a body that would offer", 204, R"({"version":"9.0.0","url":"u","signature":"s"})", None, ""},
        {"same version", 200, R"({"version":"2.2.3","url":"https://u","signature":"s"})", None, ""},
        {"lower version", 200, R"({"version":"2.2.2","url":"https://u","signature":"s"})", None, ""},
        {"pre-release of the current version", 200, R"({"version":"2.2.3-rc.1","url":"https://u","signature":"s"})",
         None, ""},
        {"higher patch", 200, R"({"version":"2.2.4","url":"https://u","signature":"s"})", Offer, ""},
        {"500", 500, "erro", Fails, "manifesto de atualização válido"},
        {"404 with a manifest body", 404, R"({"version":"9.0.0","url":"u","signature":"s"})", Fails, "válido"},
        {"not JSON", 200, "<html>", Fails, "JSON"},
        {"invalid manifest", 200, R"({"version":"2.2.4","url":"https://u"})", Fails, "`signature`"},
        {"bad date", 200, R"({"version":"2.2.4","pub_date":"ontem","url":"u","signature":"s"})", Fails, "RFC 3339"},
        {"no key for this platform", 200,
         R"({"version":"2.2.4","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", Fails,
         "windows-x86_64-nsis"},
        // About 200 KB: copying the parsed value once recursed per level and overflowed the worker's stack.
        {"100,000 nested arrays in an extra field", 200,
         R"({"version":"2.2.4","url":"https://u","signature":"s","extra":)" + std::string(100'000, '[') +
             std::string(100'000, ']') + "}",
         Fails, "mais de 64 níveis"},
        {"nested as deep as allowed", 200,
         R"({"version":"2.2.4","url":"https://u","signature":"s","extra":)" + std::string(63, '[') +
             std::string(63, ']') + "}",
         Offer, ""},
    };
    for (const auto& entry : cases) {
        Fixture fixture;
        fixture.http->answer(kFeed, entry.status, entry.body);
        // A fresh fixture per case means each Updater sees only this case's answer.
        const auto result = fixture.updater().check(std::chrono::milliseconds{15'000});
        if (entry.outcome == Fails) {
            ASSERT_FALSE(result.ok()) << entry.name;
            EXPECT_NE(result.error().find(entry.message_part), std::string::npos)
                << entry.name << ": " << result.error();
            continue;
        }
        ASSERT_TRUE(result.ok()) << entry.name << ": " << result.error();
        EXPECT_EQ(result.value().has_value(), entry.outcome == Offer) << entry.name;
    }
}

// check makes exactly one request, passes the timeout through unchanged and sends only an Accept
// header for JSON.
TEST(UpdateCheck, SendsTheRequestTheFeedExpects) {
    Fixture fixture;
    fixture.http->answer(kFeed, 204, "");
    ASSERT_TRUE(fixture.updater().check(std::chrono::milliseconds{15'000}).ok());
    ASSERT_EQ(fixture.http->requests.size(), 1u);
    const HttpRequest& request = fixture.http->requests.front();
    EXPECT_EQ(request.url, kFeed);
    EXPECT_EQ(request.timeout, std::chrono::milliseconds{15'000});
    EXPECT_EQ(request.headers, (decltype(request.headers){{"Accept", "application/json"}}));
}

// The feed request carries a byte cap of kMaxFeedSize, which is 256 × 1024 = 262,144 bytes.
TEST(UpdateCheck, TakesAFeedOfAFewHundredKilobytesAtMost) {
    Fixture fixture;
    fixture.http->answer(kFeed, 204, "");
    ASSERT_TRUE(fixture.updater().check(std::chrono::seconds{15}).ok());
    EXPECT_EQ(fixture.http->requests.at(0).max_body_bytes, kMaxFeedSize);
    EXPECT_EQ(kMaxFeedSize, 256u * 1024);
}

// The first endpoint has no answer and fails to connect, so check moves on and returns the second
// endpoint's offer. With only the failing endpoint, the fake's error text reaches the caller.
TEST(UpdateCheck, GoesOnToTheNextEndpointAndReportsTheLastError) {
    Fixture fixture;
    fixture.http->answer("https://second.test/latest.json", 200,
                         R"({"version":"3.0.0","url":"https://u","signature":"s"})");
    const auto offered = fixture.updater({kFeed, "https://second.test/latest.json"}).check(std::chrono::seconds{1});
    ASSERT_TRUE(offered.ok());
    ASSERT_TRUE(offered.value());
    EXPECT_EQ(offered.value()->version.to_string(), "3.0.0");

    const auto unreachable = fixture.updater({kFeed}).check(std::chrono::seconds{1});
    ASSERT_FALSE(unreachable.ok());
    EXPECT_NE(unreachable.error().find("Could not connect"), std::string::npos);
}

// download asks for an octet stream and, after verification, install starts the launcher once. The
// signature in the offer covers "MZ instalador", so when the host later serves other bytes,
// download fails and the launch count stays at one.
TEST(UpdateInstall, StartsOnlyAVerifiedInstaller) {
    Fixture fixture;
    fixture.http->answer(kFeed, 200, fixture.offer("2.2.4", "MZ instalador"));
    const auto offer = fixture.updater().check(std::chrono::seconds{15});
    ASSERT_TRUE(offer.ok() && offer.value());
    const auto download = fixture.updater().download(*offer.value());
    ASSERT_TRUE(download.ok()) << download.error();
    EXPECT_EQ(fixture.http->requests.back().headers,
              (decltype(HttpRequest::headers){{"Accept", "application/octet-stream"}}));
    ASSERT_TRUE(fixture.updater().install(download.value()).ok());
    EXPECT_EQ(fixture.launcher->launched.size(), 1u);

    // The host now serves other bytes under the same signature: the download fails and nothing starts.
    fixture.http->answer("https://updates.test/setup.exe", 200, "MZ instalador trocado");
    const auto tampered = fixture.updater().download(*offer.value());
    ASSERT_FALSE(tampered.ok());
    EXPECT_NE(tampered.error().find("não confere"), std::string::npos) << tampered.error();
    EXPECT_EQ(fixture.launcher->launched.size(), 1u);
}

TEST(UpdateInstall, TheSignedTrustedCommentMustNameTheOfferedRelease) {
    const struct {
        const char* name;
        std::string trusted_comment;
        bool installs;
    } cases[] = {
        {"minisign's own form", "timestamp:1797444927\tfile:brisel-2.3.0-setup.exe\thashed", true},
        {"file name alone", "file:brisel-2.3.0-setup.exe", true},
        {"version field", "timestamp:1797444927\tversion:2.3.0", true},
        // A genuinely signed older installer offered as a newer version: the roll-back the check must stop.
        {"older release's installer", "timestamp:1797444927\tfile:brisel-2.2.0-setup.exe\thashed", false},
        {"no release named", "timestamp:1797444927\tfile:setup.exe", false},
        {"longer version", "file:brisel-2.3.0.1-setup.exe", false},
        {"pre-release of the offer", "version:2.3.0-rc.1", false},
        {"name inside another field", "file:old-brisel-2.3.0-setup.exe", false},
        {"version spelled without its field", "2.3.0", false},
        {"empty", "", false},
    };
    for (const auto& entry : cases) {
        Fixture fixture;
        fixture.http->answer(kFeed, 200, fixture.offer("2.3.0", "MZ instalador", entry.trusted_comment));
        const auto offer = fixture.updater().check(std::chrono::seconds{15});
        ASSERT_TRUE(offer.ok() && offer.value()) << entry.name;
        const auto download = fixture.updater().download(*offer.value());
        EXPECT_EQ(download.ok(), entry.installs) << entry.name << ": " << (download.ok() ? "" : download.error());
        // The message is checked only when the download failed, so an unexpected success is
        // reported once, by the EXPECT_EQ above.
        if (!entry.installs && !download.ok()) {
            EXPECT_NE(download.error().find("não é da versão oferecida (2.3.0)"), std::string::npos)
                << download.error();
        }
    }
}

// The download request's byte cap is the stated size when there is one, otherwise
// kMaxDownloadSize, which is 512 × 1024 × 1024 = 536,870,912 bytes. A JSON null size parses as no
// size stated.
TEST(UpdateInstall, TheDownloadIsLimitedToTheStatedSizeOrTheUpperBound) {
    const struct {
        const char* name;
        nlohmann::json size;
        std::uint64_t limit;
    } cases[] = {
        {"no size stated", nullptr, kMaxDownloadSize},
        {"stated size", 1'234'567, 1'234'567},
        {"stated as the upper bound", kMaxDownloadSize, kMaxDownloadSize},
    };
    for (const auto& entry : cases) {
        Fixture fixture;
        const std::string content = "MZ instalador";
        fixture.http->answer("https://updates.test/setup.exe", 200, content);
        // The size is inserted after signing. The signature covers only the download bytes, so
        // verification still passes.
        nlohmann::json manifest = nlohmann::json::parse(fixture.offer("2.3.0", content));
        manifest["platforms"]["windows-x86_64"]["size"] = entry.size;
        fixture.http->answer(kFeed, 200, manifest.dump());
        const auto offer = fixture.updater().check(std::chrono::seconds{15});
        ASSERT_TRUE(offer.ok() && offer.value()) << entry.name << ": " << (offer.ok() ? "" : offer.error());
        ASSERT_TRUE(fixture.updater().download(*offer.value()).ok()) << entry.name;
        EXPECT_EQ(fixture.http->requests.back().max_body_bytes, entry.limit) << entry.name;
    }
    EXPECT_EQ(kMaxDownloadSize, 512u * 1024 * 1024);
}

// install is called directly on unsigned bytes, so it only classifies them. A setup program, an
// installer package and a zip holding an .exe member start. A zip without one and plain text are
// refused, and nothing is launched for them.
TEST(UpdateInstall, RefusesDownloadsThatAreNoInstaller) {
    const auto zip_of = [](std::vector<std::pair<std::string, std::string>> members) {
        const auto bytes = testing::make_zip(members);
        return std::string{bytes.begin(), bytes.end()};
    };
    const struct {
        const char* name;
        std::string content;
        bool starts;
    } cases[] = {
        {"setup program", "MZ\x90", true},
        {"installer package", std::string{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8} + "pacote", true},
        {"zip holding a setup program", zip_of({{"leia-me.txt", "oi"}, {"Brisel-PDF-setup.exe", "MZ"}}), true},
        {"zip without an installer", zip_of({{"leia-me.txt", "oi"}}), false},
        {"plain text", "isto não é um instalador", false},
    };
    for (const auto& entry : cases) {
        Fixture fixture;
        const Bytes bytes(entry.content.begin(), entry.content.end());
        const auto status = fixture.updater().install(bytes);
        EXPECT_EQ(status.ok(), entry.starts) << entry.name;
        EXPECT_EQ(fixture.launcher->launched.size(), entry.starts ? 1u : 0u) << entry.name;
    }
}

TEST(UpdateCheck, OffersNothingWhereNoInstallerHandOffExists) {
    Fixture fixture;
    fixture.http->answer(kFeed, 200, fixture.offer("2.2.4", "MZ setup"));
    // Same settings and HTTP fake as the fixture, but with a launcher that cannot start anything.
    const Updater updater{fixture.updater().settings(), fixture.http, std::make_shared<UnavailableInstallerLauncher>()};
    std::vector<std::string> logged;
    // The capturing sink refers to a local vector by reference, so the previous sink is restored
    // before any ASSERT can return from the test.
    const log::Sink previous =
        log::set_sink([&](log::Level, std::string_view, std::string_view message) { logged.emplace_back(message); });
    const auto result = updater.check(std::chrono::milliseconds{15'000});
    log::set_sink(previous);
    ASSERT_TRUE(result.ok()) << result.error();
    // With no launcher available, check returns no offer and logs one message mentioning the
    // installer, without asking the feed at all.
    EXPECT_FALSE(result.value());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("installer"), std::string::npos) << logged[0];
    EXPECT_TRUE(fixture.http->requests.empty()) << "the feed is not asked";
}

TEST(UpdateInstall, FailsClearlyWhereNoInstallerKindExists) {
    UnavailableInstallerLauncher launcher;
    // UnavailableInstallerLauncher refuses even valid setup bytes, and its error mentions Windows.
    const auto status = launcher.launch(Bytes{'M', 'Z'});
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find("Windows"), std::string::npos);
}

} // namespace
} // namespace brisel::update
