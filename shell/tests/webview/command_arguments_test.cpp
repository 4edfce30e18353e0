// The one reader of command arguments that the service commands and the program's commands share: a byte
// array read one way whichever command asks, and a bad argument as the page's message, never a throw.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "webview/command_arguments.hpp"

namespace brisel::webview {
namespace {

// One input to `bytes("data")`: the JSON arguments, an optional raw body with the name it crossed
// under, and the bytes expected back.
struct BytesCase {
    std::string name;
    nlohmann::json args;
    /// The raw body and the name it crossed under, if any.
    std::optional<std::pair<std::string, Bytes>> body;
    std::optional<Bytes> expected; ///< nothing: refused
};

TEST(CommandArguments, ReadsByteArraysWithOneRangeCheck) {
    // The largest unsigned 64-bit value. It must be refused rather than narrowed into the 0 to 255
    // range.
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    const std::vector<BytesCase> cases{
        {"json_array_at_both_ends", {{"data", {0, 255}}}, std::nullopt, Bytes{0, 255}},
        {"empty_array", {{"data", nlohmann::json::array()}}, std::nullopt, Bytes{}},
        {"raw_body_under_its_name", nlohmann::json::object(), std::pair{std::string{"data"}, Bytes{1, 2}}, Bytes{1, 2}},
        {"raw_body_under_another_name", nlohmann::json::object(), std::pair{std::string{"bytes"}, Bytes{1}},
         std::nullopt},
        {"over_255", {{"data", {37, 256}}}, std::nullopt, std::nullopt},
        {"negative", {{"data", {37, -1}}}, std::nullopt, std::nullopt},
        {"huge_unsigned_does_not_wrap", {{"data", {huge}}}, std::nullopt, std::nullopt},
        {"fraction", {{"data", {1.5}}}, std::nullopt, std::nullopt},
        {"whole_float", {{"data", {2.0}}}, std::nullopt, std::nullopt},
        {"text_element", {{"data", {"37"}}}, std::nullopt, std::nullopt},
        {"not_an_array", {{"data", "JVBE"}}, std::nullopt, std::nullopt},
        {"missing", nlohmann::json::object(), std::nullopt, std::nullopt},
        {"null", {{"data", nullptr}}, std::nullopt, std::nullopt},
    };
    for (const BytesCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case runs under `plugin:fs|write`, so every refusal must start with that command's
        // message prefix.
        Invocation invocation{
            .command = "plugin:fs|write", .args = test.args, .binary_arg = test.body, .window_label = "main"};
        CommandArguments args{invocation};
        // A raw body counts only when its name equals the asked name. A body crossing as `bytes`
        // leaves `data` missing, and the read is refused.
        const Result<Bytes> bytes = args.bytes("data");
        // Success must match whether bytes are expected. On a mismatch the error text is printed
        // to show why.
        ASSERT_EQ(bytes.ok(), test.expected.has_value()) << (bytes.ok() ? "" : bytes.error());
        if (test.expected) {
            EXPECT_EQ(bytes.value(), *test.expected);
        } else {
            EXPECT_TRUE(bytes.error().starts_with("Argumentos inválidos para o comando plugin:fs|write: "))
                << bytes.error();
        }
    }
}

TEST(CommandArguments, NamesTheBadArgumentInThePagesMessage) {
    Invocation invocation{
        .command = "read_pending_pdf", .args = {{"token", 7}, {"rid", -1}}, .binary_arg = {}, .window_label = "main"};
    CommandArguments args{invocation};
    // `token` holds a number, so the string read is refused with a message naming the argument and
    // the type it must have.
    const auto token = args.string("token");
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error(), "Argumentos inválidos para o comando read_pending_pdf: argument `token` must be a string");
    // An absent argument gets its own message, distinct from one of the wrong type.
    const auto missing = args.string("suggestedName");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "Argumentos inválidos para o comando read_pending_pdf: missing argument `suggestedName`");
    // A negative number is not accepted as a resource id.
    EXPECT_FALSE(args.resource_id("rid").ok());
    // An absent optional argument is success with no value, unlike `string()`, which refuses a
    // missing one.
    const auto optional = args.optional<std::string>("title", "a string");
    ASSERT_TRUE(optional.ok());
    EXPECT_FALSE(optional.value().has_value());
}

} // namespace
} // namespace brisel::webview
