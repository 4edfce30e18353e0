/*
 * Tests the page-to-shell IPC wire format. `parse_invocation` takes the request path naming the
 * command, the query and the body, and yields an `Invocation` or a `ProtocolError`. `encode_reply`
 * maps each reply kind to a status, content type and body. Further tests cover the nesting and
 * size caps on JSON arguments, `body_limit`, `query_value` and `parse_reply_part`. Two helpers
 * read and reset the peak resident memory through Linux `/proc` files, so one test can show that a
 * huge body is refused without being parsed.
 */
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "webview/ipc_protocol.hpp"

namespace brisel::webview {
namespace {

// Byte-for-byte conversions between text and `Bytes` that keep NUL and high bytes.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ParseInvocation, JsonArgumentsInTheBody) {
    auto parsed = parse_invocation("/read_pending_pdf", "", bytes_of(R"({"token":"12-0"})"));
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    const Invocation& invocation = std::get<Invocation>(parsed);
    EXPECT_EQ(invocation.command, "read_pending_pdf");
    EXPECT_EQ(invocation.args, (nlohmann::json{{"token", "12-0"}}));
    EXPECT_FALSE(invocation.binary_arg);

    // An empty body, JSON null and an empty object all give an empty argument object.
    for (const std::string_view empty : {"", "null", "{}"}) {
        auto none = parse_invocation("/take_pending_pdf", "", bytes_of(empty));
        ASSERT_TRUE(std::holds_alternative<Invocation>(none)) << empty;
        EXPECT_EQ(std::get<Invocation>(none).args, nlohmann::json::object());
    }
}

TEST(ParseInvocation, OneByteArgumentAsTheRawBody) {
    // The explicit length 7 keeps the embedded NUL and the bytes after it, which a plain C string
    // would cut off.
    const std::string raw{"%PDF-\0\xFF", 7};
    // `binary` names the argument the raw body fills, and `args` carries the rest as URL-encoded
    // JSON. Here it decodes to the `suggestedName` object the test expects.
    auto parsed = parse_invocation("/open_pdf_for_print",
                                   "binary=bytes&args=%7B%22suggestedName%22%3A%22a%20b.pdf%22%7D", bytes_of(raw));
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    const Invocation& invocation = std::get<Invocation>(parsed);
    EXPECT_EQ(invocation.args, (nlohmann::json{{"suggestedName", "a b.pdf"}}));
    ASSERT_TRUE(invocation.binary_arg);
    EXPECT_EQ(invocation.binary_arg->first, "bytes");
    EXPECT_EQ(text_of(invocation.binary_arg->second), raw);
}

TEST(ParseInvocation, RefusesMalformedCalls) {
    struct Case {
        std::string_view path;
        std::string_view query;
        std::string_view body;
    };
    const Case cases[] = {
        {"/", "", "{}"},                                          // no command name
        {"/cmd", "", "{not json"},                                // broken JSON
        {"/cmd", "", "[1,2]"},                                    // not an object
        {"/cmd", "binary=bytes&args=%5B%5D", "x"},                // arguments not an object
        {"/cmd", "binary=&args=%7B%7D", "x"},                     // unnamed binary argument
        {"/cmd", "binary=bytes&args=%7B%22bytes%22%3A1%7D", "x"}, // the binary argument twice
    };
    for (const Case& c : cases) {
        auto parsed = parse_invocation(c.path, c.query, bytes_of(c.body));
        ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << c.path << "?" << c.query;
        EXPECT_FALSE(std::get<ProtocolError>(parsed).message.empty());
    }
}

TEST(ParseInvocation, ArgumentsNestAtMost64Deep) {
    // Builds a payload of `levels - 1` nested arrays inside the outer object, so the total depth
    // is `levels`. For 64 that is 63 brackets plus the object.
    const auto nested = [](std::size_t levels) {
        return R"({"payload":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // The last case passes only if an escaped backslash does not hide the closing quote. The
    // string `"\\"` must end there, leaving 63 arrays plus the object at exactly 64 levels.
    const struct {
        const char* name;
        std::string body;
        bool taken;
    } cases[] = {
        {"64 levels", nested(64), true},
        {"65 levels", nested(65), false},
        {"30,000 levels", nested(30'000), false},
        // Brackets inside strings, escaped quotes among them, are text and do not nest.
        {"brackets in strings", R"({"a":")" + std::string(100, '[') + R"(\"[[[","b":[[1]]})", true},
        {"escaped backslash before the closing quote",
         R"({"a":"\\","b":)" + std::string(63, '[') + std::string(63, ']') + "}", true},
    };
    for (const auto& entry : cases) {
        auto parsed = parse_invocation("/plugin:event|emit", "", bytes_of(entry.body));
        EXPECT_EQ(std::holds_alternative<Invocation>(parsed), entry.taken) << entry.name;
        if (const auto* error = std::get_if<ProtocolError>(&parsed)) {
            // A depth refusal must name the 64-level limit in its message.
            EXPECT_NE(error->message.find("mais de 64 níveis"), std::string::npos) << error->message;
        }
    }
    // The same limit for arguments that travel in the query beside a raw body.
    const std::string deep_query = "binary=bytes&args=" + std::string(65, '[') + std::string(65, ']');
    EXPECT_TRUE(std::holds_alternative<ProtocolError>(parse_invocation("/cmd", deep_query, bytes_of("x"))));
}

/// The process's peak resident memory in bytes since the last `reset_peak_memory`, or nothing where the
/// system does not tell it.
std::optional<std::size_t> peak_memory() {
    std::ifstream status{"/proc/self/status"};
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // VmHWM is given in kB. `stoull` skips the spaces after the label and stops at the
            // unit, and the result is scaled to bytes.
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return std::nullopt;
}

bool reset_peak_memory() {
    // Writing 5 to `clear_refs` resets the peak resident size on Linux. A stream that cannot open
    // or write is not good, which the caller treats as unsupported.
    std::ofstream clear{"/proc/self/clear_refs"};
    clear << "5";
    clear.flush();
    return clear.good();
}

/// `{"bytes":[0,0,…]}` of exactly `size` bytes (at least 12), as a page may send a byte array as JSON.
Bytes json_byte_array(std::size_t size) {
    std::string text = R"({"bytes":[0)";
    // Reserves the final size up front so the loop does not reallocate.
    text.reserve(size);
    // Each ",0" adds two bytes, and the loop keeps room for the closing "]}". For size 14: the
    // 11-byte start cannot grow, because 11 + 4 > 14, so one space of padding and "]}" give 14
    // bytes.
    while (text.size() + 2 + 2 <= size) {
        text += ",0";
    }
    text += std::string(size - text.size() - 2, ' ') + "]}";
    return bytes_of(text);
}

TEST(ParseInvocation, JsonArgumentsOverTheJsonCapAreRefusedWhateverTheCommand) {
    // The refusal names the command and the 64 KB JSON cap.
    const std::string refusal = messages::body_too_large("open_pdf_for_print", kJsonBodyLimit);
    EXPECT_EQ(refusal, "O conteúdo enviado ao comando open_pdf_for_print excede o limite de 64 KB.");
    // A JSON body of exactly the cap passes, even for a command that takes bytes. One byte more is
    // refused.
    EXPECT_TRUE(std::holds_alternative<Invocation>(
        parse_invocation("/open_pdf_for_print", "", json_byte_array(kJsonBodyLimit))));
    const auto over = parse_invocation("/open_pdf_for_print", "", json_byte_array(kJsonBodyLimit + 1));
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(over));
    EXPECT_EQ(std::get<ProtocolError>(over).message, refusal);

    // The arguments beside a raw body are JSON too.
    const Bytes args = json_byte_array(kJsonBodyLimit + 1);
    // The over-cap JSON travels unencoded in the query, with a one-byte body, and is refused with
    // the same message.
    const auto beside = parse_invocation("/open_pdf_for_print",
                                         "binary=data&args=" + std::string{args.begin(), args.end()}, bytes_of("x"));
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(beside));
    EXPECT_EQ(std::get<ProtocolError>(beside).message, refusal);
}

TEST(ParseInvocation, ALargeJsonByteArrayIsRefusedWithoutBeingParsed) {
    // 64 MiB of JSON numbers parsed into a tree took over a gigabyte.
    constexpr std::size_t kBodySize = std::size_t{64} * 1024 * 1024;
    // The body is built before the peak is reset, so building it is not counted in the growth.
    Bytes body = json_byte_array(kBodySize);
    if (!reset_peak_memory() || !peak_memory()) {
        GTEST_SKIP() << "the system does not tell the peak resident memory";
    }
    const std::size_t before = *peak_memory();
    // The body is moved into the call, so growth measured beyond it comes from `parse_invocation`.
    const auto parsed = parse_invocation("/plugin:fs|write_file", "", std::move(body));
    // The kernel's counters lag by a few pages, so a peak that did not grow may read a little lower.
    const std::size_t after = *peak_memory();
    const std::size_t growth = after > before ? after - before : 0;
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed));
    EXPECT_EQ(std::get<ProtocolError>(parsed).message,
              messages::body_too_large("plugin:fs|write_file", kJsonBodyLimit));
    // Growth below an eighth of the body, 8 MiB, counts as neither copying nor parsing it.
    EXPECT_LT(growth, kBodySize / 8) << "the body was copied or parsed";
}

TEST(BodyLimit, RawBytesKeepTheCommandsCapAndJsonNeverPassesTheJsonCap) {
    // 512 MiB.
    constexpr std::size_t kPrintCap = 536'870'912;
    const struct {
        const char* name;
        std::string_view query;
        std::size_t command_limit;
        std::size_t expected;
    } cases[] = {
        {"JSON arguments of a command that takes bytes", "", kPrintCap, kJsonBodyLimit},
        {"JSON arguments with other query values", "args=%7B%7D", kPrintCap, kJsonBodyLimit},
        {"the print bytes as the raw body", "binary=bytes&args=%7B%7D", kPrintCap, kPrintCap},
        {"a draft as the raw body", "binary=value", 256 * 1024 * 1024, 256 * 1024 * 1024},
        {"a command that takes JSON only", "", kJsonBodyLimit, kJsonBodyLimit},
    };
    for (const auto& entry : cases) {
        // Only a query naming a binary argument lets the command's own cap through. Otherwise the
        // body is JSON and is held to `kJsonBodyLimit`, whatever the command's cap.
        EXPECT_EQ(body_limit(entry.query, entry.command_limit), entry.expected) << entry.name;
    }
}

TEST(EncodeReply, StatusAndContentTypePerKind) {
    const HttpReply json =
        encode_reply(JsonReply{nlohmann::ordered_json{{"token", "1-0"}, {"name", "a.pdf"}, {"size", 3}}});
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(text_of(json.body), R"({"token":"1-0","name":"a.pdf","size":3})"); // member order kept

    const HttpReply bytes = encode_reply(BytesReply{bytes_of(std::string{"\0\1\2", 3})});
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.content_type, "application/octet-stream");
    EXPECT_EQ(bytes.body.size(), 3u);

    const HttpReply failure = encode_reply(Rejection{"A solicitação de abertura expirou."});
    // A rejection is status 400, with its message as a JSON string body.
    EXPECT_EQ(failure.status, 400);
    EXPECT_EQ(text_of(failure.body), "\"A solicitação de abertura expirou.\"");

    // A message with broken UTF-8 still encodes (replacement characters) instead of throwing.
    EXPECT_EQ(encode_reply(Rejection{"nome \xFF"}).status, 400);
}

TEST(QueryValue, FindsAndDecodesNamedValues) {
    EXPECT_EQ(query_value("a=1&b=x%20y", "b"), "x y");
    // A name with no "=" yields an empty value, not absence. Only a name that is not there gives
    // nothing.
    EXPECT_EQ(query_value("a=1&flag", "flag"), "");
    EXPECT_FALSE(query_value("a=1", "b"));
    EXPECT_FALSE(query_value("", "a"));
}

TEST(IpcProtocol, AHeldReplyPartIsNamedByTwoDecimalNumbersAndNothingElse) {
    struct Case {
        const char* path;
        std::optional<std::pair<std::uint64_t, std::size_t>> part;
    };
    // Only digits/digits parses. Signs, trailing text, a third segment, an empty side and an id
    // beyond 64 bits are refused. Leading zeros are accepted, as "007" giving 7 shows.
    for (const Case& c : {
             Case{"12/3", std::pair<std::uint64_t, std::size_t>{12, 3}},
             Case{"007/0", std::pair<std::uint64_t, std::size_t>{7, 0}},
             Case{"12abc/3", std::nullopt},
             Case{"12/3x", std::nullopt},
             Case{"12/3/4", std::nullopt},
             Case{"/3", std::nullopt},
             Case{"12/", std::nullopt},
             Case{"12", std::nullopt},
             Case{"-1/2", std::nullopt},
             Case{"+1/2", std::nullopt},
             Case{"99999999999999999999999/1", std::nullopt},
         }) {
        SCOPED_TRACE(c.path);
        const auto part = parse_reply_part(c.path);
        ASSERT_EQ(part.has_value(), c.part.has_value());
        if (part) {
            EXPECT_EQ(part->id, c.part->first);
            EXPECT_EQ(part->index, c.part->second);
        }
    }
}

} // namespace
} // namespace brisel::webview
