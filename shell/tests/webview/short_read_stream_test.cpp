/*
 * Checks short_read_stream_new, a GIO input stream over a GBytes whose reads never return more
 * than a given limit. drain_async reads the stream to its end through asynchronous reads on a main
 * loop, recording each read's size. The first test compares the bytes and those sizes against the
 * limit and the size asked for, and the second checks blocking and non-blocking pollable reads.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "webview/gtk/short_read_stream.hpp"

namespace brisel::webview::gtk {
namespace {

// Byte i is (7i + i/251) mod 256; for example byte 2 is 14 and byte 40 is 24 (280 mod 256).
std::vector<std::uint8_t> numbered_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// What drain_async gathered: the bytes in order, the size of each read that returned data, and
// whether a read ended in an error.
struct Drained {
    std::vector<std::uint8_t> bytes;
    std::vector<gssize> reads;
    bool failed = false;
};

/// Reads `stream` to its end the way the browser engine does: asynchronous reads of `ask` bytes on a main
/// loop. Answers the bytes and the size of each read.
Drained drain_async(GInputStream* stream, gsize ask) {
    // Lives on drain_async's stack and outlives every read, because g_main_loop_run returns only
    // after the callback quits the loop; the callback reaches it only through the user-data
    // pointer.
    struct State {
        GInputStream* stream;
        gsize ask;
        std::vector<std::uint8_t> buffer;
        Drained drained;
        GMainLoop* loop;
    } state{stream, ask, std::vector<std::uint8_t>(ask), {}, g_main_loop_new(nullptr, FALSE)};
    // Declared static, the captureless lambda converts to the plain function pointer
    // GAsyncReadyCallback needs and can name kOnRead in its own body, so each completion queues
    // the next read.
    static constexpr GAsyncReadyCallback kOnRead = [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<State*>(data);
        GError* error = nullptr;
        const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        // A result of 0 marks the end of the stream and a negative one an error; either quits the
        // loop, but only a negative one sets failed.
        if (got <= 0) {
            self->drained.failed = got < 0;
            g_clear_error(&error);
            g_main_loop_quit(self->loop);
            return;
        }
        self->drained.reads.push_back(got);
        // Only the first got bytes of the shared buffer are new; they are copied out before the
        // next read reuses the buffer.
        self->drained.bytes.insert(self->drained.bytes.end(), self->buffer.begin(), self->buffer.begin() + got);
        g_input_stream_read_async(self->stream, self->buffer.data(), self->ask, G_PRIORITY_DEFAULT, nullptr, kOnRead,
                                  self);
    };
    g_input_stream_read_async(stream, state.buffer.data(), ask, G_PRIORITY_DEFAULT, nullptr, kOnRead, &state);
    g_main_loop_run(state.loop);
    g_main_loop_unref(state.loop);
    return std::move(state.drained);
}

TEST(ShortReadStream, AsynchronousReadsCarryEveryByteInOrderInPiecesNoLongerThanTheLimit) {
    struct Case {
        std::size_t size;
        gsize limit;
        gsize ask;
    };
    // Sizes around the limit and the reader's buffer, an empty body, and a limit above the buffer.
    for (const Case c : {Case{0, 3840, 8192}, Case{1, 3840, 8192}, Case{3840, 3840, 8192}, Case{3841, 3840, 8192},
                         Case{1'000'003, 3840, 8192}, Case{20'000, 65'536, 8192}, Case{20'000, 3840, 1000}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", limit " << c.limit << ", ask " << c.ask);
        const auto expected = numbered_bytes(c.size);
        GBytes* bytes = g_bytes_new(expected.data(), expected.size());
        GInputStream* stream = short_read_stream_new(bytes, c.limit);
        g_bytes_unref(bytes);
        const Drained drained = drain_async(stream, c.ask);
        g_object_unref(stream);
        EXPECT_FALSE(drained.failed);
        EXPECT_EQ(drained.bytes, expected);
        // No read may exceed the smaller of limit and ask: 3840 for the 8192-byte reads, 8192 when
        // the limit is 65,536, and 1000 when ask is 1000.
        const gssize most = static_cast<gssize>(std::min(c.limit, c.ask));
        for (const gssize read : drained.reads) {
            EXPECT_LE(read, most);
        }
        // Short pieces, but no shorter than needed: every read but the last is full.
        for (std::size_t i = 0; i + 1 < drained.reads.size(); ++i) {
            EXPECT_EQ(drained.reads[i], most);
        }
    }
}

// The limit holds for a blocking read and a non-blocking pollable read too: each asks for all
// 10,000 bytes and gets 4000, and the second continues where the first stopped.
TEST(ShortReadStream, BlockingReadsAreLimitedAsWell) {
    const auto expected = numbered_bytes(10'000);
    GBytes* bytes = g_bytes_new(expected.data(), expected.size());
    GInputStream* stream = short_read_stream_new(bytes, 4000);
    g_bytes_unref(bytes);
    std::vector<std::uint8_t> buffer(expected.size());
    EXPECT_EQ(g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr), 4000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4000, expected.begin()));
    EXPECT_TRUE(g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(stream)));
    EXPECT_EQ(g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer.data(), buffer.size(),
                                                       nullptr, nullptr),
              4000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4000, expected.begin() + 4000));
    g_object_unref(stream);
}

} // namespace
} // namespace brisel::webview::gtk
