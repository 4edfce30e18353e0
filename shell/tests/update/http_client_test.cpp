#include <gtest/gtest.h>

#include "update/http_client.hpp"

namespace brisel::update {
namespace {

TEST(CurlHttpClient, RefusesAddressesThatAreNotHttps) {
    const CurlHttpClient client{"test"};
    for (const char* url : {"http://127.0.0.1:9/updates/latest.json", "ftp://127.0.0.1/x", "file:///etc/hostname"}) {
        const auto response = client.get({url, {}, std::chrono::seconds{2}, 1000});
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_NE(response.error().find("HTTPS"), std::string::npos) << response.error();
    }
}

TEST(CurlHttpClient, ReportsAHostThatDoesNotAnswer) {
    const CurlHttpClient client{"test"};
    // Port 9 (discard) on the loopback address has no server here: the connection is refused at once.
    const auto response = client.get({"https://127.0.0.1:9/updates/latest.json", {}, std::chrono::seconds{5}, 1000});
    ASSERT_FALSE(response.ok());
    EXPECT_NE(response.error().find("127.0.0.1"), std::string::npos) << response.error();
}

TEST(CurlHttpClient, RefusesATimeLimitThatIsNoLimit) {
    const CurlHttpClient client{"test"};
    // libcurl reads 0 as "no limit", and a negative count as an error it would report only as a return value.
    for (const auto timeout : {std::chrono::milliseconds{0}, std::chrono::milliseconds{-1}}) {
        const auto response = client.get({"https://127.0.0.1:9/updates/latest.json", {}, timeout, 1000});
        ASSERT_FALSE(response.ok()) << timeout.count();
        EXPECT_NE(response.error().find("limite de tempo"), std::string::npos) << response.error();
    }
}

} // namespace
} // namespace brisel::update
