#include <gtest/gtest.h>

#include "update/http_client.hpp"

namespace brisel::update {
namespace {

TEST(CurlHttpClient, RefusesAddressesThatAreNotHttps) {
    const CurlHttpClient client{"test"};
    for (const char* url : {"http://127.0.0.1:9/updates/latest.json", "ftp://127.0.0.1/x", "file:///etc/hostname"}) {
        const auto response = client.get({url, {}, std::chrono::seconds{2}});
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_NE(response.error().find("HTTPS"), std::string::npos) << response.error();
    }
}

TEST(CurlHttpClient, ReportsAHostThatDoesNotAnswer) {
    const CurlHttpClient client{"test"};
    // Port 9 (discard) on the loopback address has no server here: the connection is refused at once.
    const auto response = client.get({"https://127.0.0.1:9/updates/latest.json", {}, std::chrono::seconds{5}});
    ASSERT_FALSE(response.ok());
    EXPECT_NE(response.error().find("127.0.0.1"), std::string::npos) << response.error();
}

} // namespace
} // namespace brisel::update
