/*
 * Tests parse_manifest, which accepts the update feed's JSON in two forms. One is a top-level url
 * and signature that become a single download; the other is a platforms object keyed by platform
 * name. Further cases cover the error message for each malformed field, the RFC 3339 check applied
 * to pub_date, and how platform_keys and select_download pick the entry for the running platform.
 * Error cases match only a fragment of each message, so the wording may change as long as the
 * named field or phrase stays.
 */
#include <gtest/gtest.h>

#include "update/manifest.hpp"

namespace brisel::update {
namespace {

using nlohmann::json;

// A minimal platform entry with url and signature only. Parsing accepts it without a size, and the
// entry's size then stays empty, as the check on platforms.at(...).size shows.
const json kEntry = {{"url", "https://host/a.exe"}, {"signature", "c2ln"}};

TEST(UpdateManifest, AcceptsItsTwoForms) {
    // The top-level url and signature become the single download, reachable through the download
    // optional.
    const auto top_level = parse_manifest({{"version", "2.2.4"}, {"url", "https://host/a.exe"}, {"signature", "c2ln"}});
    ASSERT_TRUE(top_level.ok()) << top_level.error();
    EXPECT_EQ(top_level.value().download->url, "https://host/a.exe");

    // In the platforms form, download stays empty and each key becomes an entry. Notes are kept
    // verbatim, including non-ASCII text, and a pub_date with fractional seconds and a negative
    // offset passes.
    const auto per_platform = parse_manifest({{"version", "2.2.4"},
                                              {"notes", "Correções"},
                                              {"pub_date", "2026-11-30T09:15:00.250-03:00"},
                                              {"platforms", {{"windows-x86_64", kEntry}}}});
    ASSERT_TRUE(per_platform.ok()) << per_platform.error();
    EXPECT_FALSE(per_platform.value().download);
    EXPECT_EQ(per_platform.value().platforms.size(), 1u);
    EXPECT_EQ(per_platform.value().notes, "Correções");
    EXPECT_FALSE(per_platform.value().platforms.at("windows-x86_64").size);

    // A stated size must be a whole positive byte count no larger than kMaxDownloadSize; such a
    // value is kept exactly as given.
    const auto sized = parse_manifest({{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", 31'457'280}});
    ASSERT_TRUE(sized.ok()) << sized.error();
    EXPECT_EQ(sized.value().download->size, 31'457'280u);
}

// Every case must fail, and its message must contain the fragment that names the field at fault.
// The top-level form needs both url and signature, and each missing one is named. platforms given
// as an array fails on that field rather than on the missing url. An error inside a platform entry
// is prefixed with the platform key, as in "windows-x86_64: o campo `size`". The size cases refuse
// zero, a negative value, a fraction, a string and anything above the 512 MB bound.
TEST(UpdateManifest, RefusesWhatDoesNotFitTheForm) {
    const struct {
        const char* name;
        json manifest;
        const char* message_part;
    } cases[] = {
        {"not an object", json::array({1}), "objeto"},
        {"no version", {{"url", "u"}, {"signature", "s"}}, "`version`"},
        {"version not a string", {{"version", 3}, {"url", "u"}, {"signature", "s"}}, "`version`"},
        {"version not semantic", {{"version", "2.2"}, {"url", "u"}, {"signature", "s"}}, "versão semântica"},
        {"no platforms and no signature", {{"version", "2.2.4"}, {"url", "u"}}, "`signature`"},
        {"no platforms and no url", {{"version", "2.2.4"}, {"signature", "s"}}, "`url`"},
        {"date that does not parse",
         {{"version", "2.2.4"}, {"pub_date", "30/11/2026"}, {"url", "u"}, {"signature", "s"}},
         "RFC 3339"},
        {"platforms not an object", {{"version", "2.2.4"}, {"platforms", json::array()}}, "`platforms`"},
        {"platform entry without signature",
         {{"version", "2.2.4"}, {"platforms", {{"windows-x86_64", {{"url", "u"}}}}}},
         "windows-x86_64"},
        {"notes not a string", {{"version", "2.2.4"}, {"notes", 1}, {"url", "u"}, {"signature", "s"}}, "`notes`"},
        // A stated size limits the download: it must be a whole byte count within the upper bound.
        {"size zero", {{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", 0}}, "`size`"},
        {"size negative", {{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", -1}}, "`size`"},
        {"size fractional", {{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", 1000.5}}, "`size`"},
        {"size a text", {{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", "1000"}}, "`size`"},
        {"size past 512 MB",
         {{"version", "2.2.4"}, {"url", "u"}, {"signature", "s"}, {"size", kMaxDownloadSize + 1}},
         "512 MB"},
        {"platform size past 512 MB",
         {{"version", "2.2.4"},
          {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}, {"size", 1ull << 40}}}}}},
         "windows-x86_64: o campo `size`"},
    };
    for (const auto& entry : cases) {
        const auto parsed = parse_manifest(entry.manifest);
        ASSERT_FALSE(parsed.ok()) << entry.name;
        EXPECT_NE(parsed.error().find(entry.message_part), std::string::npos) << entry.name << ": " << parsed.error();
    }
}

// Accepted forms include lower-case t and z, a space instead of T, and a leap second (60) on the
// leap day 2024-02-29 with the largest +14:00 offset. Fractional seconds of any length also pass.
// Refused forms include a bare date, a missing offset, 29 February in the non-leap year 2025,
// month 13, hour 24, a dot with no digits, an offset without a colon, trailing text and the empty
// string.
TEST(UpdateManifest, ReadsRfc3339DateTimes) {
    for (const char* good : {"2026-01-31T12:00:00Z", "2026-01-31t12:00:00z", "2024-02-29T23:59:60+14:00",
                             "2026-01-31T12:00:00.123456-03:00", "2026-01-31 12:00:00Z"}) {
        EXPECT_TRUE(is_rfc3339(good)) << good;
    }
    for (const char* bad : {"", "2026-01-31", "2026-01-31T12:00:00", "2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                            "2026-01-31T24:00:00Z", "2026-01-31T12:00:00.Z", "2026-01-31T12:00:00+0300",
                            "2026-01-31T12:00:00Z trailing"}) {
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
    }
}

// platform_keys lists the most specific key first: os-arch-installer, then os-arch. Without an
// installer only os-arch is listed. select_download walks that list in order and takes the first
// key present, whatever the JSON order, so the nsis entry wins even though it is written second.
// Keys for another installer or platform never match. When nothing matches, the error lists the
// tried keys joined by ", ".
TEST(UpdateManifest, PicksTheFirstPlatformKeyPresent) {
    const auto keys = platform_keys("windows", "x86_64", "nsis");
    EXPECT_EQ(keys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(platform_keys("linux", "x86_64", std::nullopt), (std::vector<std::string>{"linux-x86_64"}));

    const json nsis = {{"url", "https://host/nsis.exe"}, {"signature", "a"}};
    const json plain = {{"url", "https://host/plain.exe"}, {"signature", "b"}};
    const struct {
        const char* name;
        json platforms;
        const char* url; // nullptr: the check fails
    } cases[] = {
        {"both keys", {{"windows-x86_64", plain}, {"windows-x86_64-nsis", nsis}}, "https://host/nsis.exe"},
        {"only the plain key", {{"windows-x86_64", plain}}, "https://host/plain.exe"},
        {"neither key", {{"windows-x86_64-msi", plain}, {"darwin-aarch64", nsis}}, nullptr},
    };
    for (const auto& entry : cases) {
        // A manifest holding only a platforms object parses even when it has no entry for this
        // platform; the running platform is only checked later, in select_download.
        const auto manifest = parse_manifest({{"version", "2.2.4"}, {"platforms", entry.platforms}});
        ASSERT_TRUE(manifest.ok()) << entry.name;
        const auto download = select_download(manifest.value(), keys);
        if (entry.url != nullptr) {
            ASSERT_TRUE(download.ok()) << entry.name;
            EXPECT_EQ(download.value().url, entry.url) << entry.name;
        } else {
            ASSERT_FALSE(download.ok()) << entry.name;
            EXPECT_NE(download.error().find("windows-x86_64-nsis, windows-x86_64"), std::string::npos)
                << download.error();
        }
    }
}

// In the top-level form, select_download returns the single download for any key list, whatever
// the os or architecture.
TEST(UpdateManifest, TopLevelDownloadServesEveryPlatform) {
    const auto manifest = parse_manifest({{"version", "2.2.4"}, {"url", "https://host/any.exe"}, {"signature", "s"}});
    ASSERT_TRUE(manifest.ok());
    for (const auto& keys :
         {platform_keys("windows", "x86_64", "nsis"), platform_keys("linux", "aarch64", std::nullopt)}) {
        const auto download = select_download(manifest.value(), keys);
        ASSERT_TRUE(download.ok());
        EXPECT_EQ(download.value().url, "https://host/any.exe");
    }
}

} // namespace
} // namespace brisel::update
