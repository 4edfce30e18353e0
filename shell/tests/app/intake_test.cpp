// Intake of PDF paths: the checks against real files, tokens, the queue, events, focus and warnings.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <stdexcept>

#include "app/commands.hpp"
#include "app/intake.hpp"
#include "app/messages.hpp"
#include "fake_app.hpp"

namespace brisel::app {
namespace {

using testing::FakeApp;
using testing::LogCapture;
using testing::ScratchFolder;

/// A file of `size` bytes that takes no disk space.
std::filesystem::path make_sparse(const ScratchFolder& scratch, const std::string& name, off_t size) {
    // ftruncate grows the empty file to the requested size without writing data, so the size-limit
    // cases near 512 MiB cost no disk; a failed open or ftruncate throws and fails the test
    // instead of handing a wrong file to the check.
    const auto path = scratch.path() / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        throw std::runtime_error("cannot make sparse file");
    }
    ::close(fd);
    return path;
}

// Copies the queue out under the state's lock so assertions work on a snapshot; value() is taken
// without checking, and callers use this helper only while the state is not poisoned.
std::vector<PendingPdfEntry> queued(FakeApp& app) {
    auto copy = app.m_state.with_queue(
        [](const PendingPdfQueue& queue) { return std::vector<PendingPdfEntry>(queue.begin(), queue.end()); });
    return copy.value();
}

// One intake case. The label names the instance both in gtest output, through PrintTo, and in the
// generated test name. make builds the path inside the fresh folder of each run.
struct CheckCase {
    const char* label;
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }
    /// Makes the path to hand over inside the scratch folder.
    std::function<std::filesystem::path(const ScratchFolder&)> make;
    std::string_view message; // empty: accepted
};

class IntakeChecks : public ::testing::TestWithParam<CheckCase> {};

// Checks both outcomes against the request counter: an accepted file adds exactly one entry and
// takes exactly one counter value; a refused one leaves the queue empty and the counter unchanged.
TEST_P(IntakeChecks, RefusesWithTheCheckMessageAndTakesNoCounterValue) {
    ScratchFolder scratch;
    FakeApp app;
    const auto path = GetParam().make(scratch);
    // The counter is process-wide and other tests advance it, so only the difference from this
    // reading is checked.
    const std::uint64_t counter_before = g_request_counter.load();

    const Status status = queue_pdf(app, path, Announce::No);

    if (GetParam().message.empty()) {
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(queued(app).size(), 1u);
        EXPECT_EQ(g_request_counter.load(), counter_before + 1);
    } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), GetParam().message);
        EXPECT_TRUE(queued(app).empty());
        EXPECT_EQ(g_request_counter.load(), counter_before);
    }
}

// The name generator turns each label into the test name, so labels must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, IntakeChecks,
    ::testing::Values(
        CheckCase{"regular", [](const ScratchFolder& s) { return s.write("a.pdf", "%PDF-1.7"); }, ""},
        CheckCase{"not_pdf", [](const ScratchFolder& s) { return s.write("a.txt", "%PDF-1.7"); }, messages::kNotAPdf},
        CheckCase{"missing", [](const ScratchFolder& s) { return s.path() / "gone.pdf"; }, messages::kPdfNotFound},
        CheckCase{"folder_named_pdf",
                  [](const ScratchFolder& s) {
                      // A folder whose name ends in .pdf passes the extension test and must be
                      // refused by the file-type check instead.
                      std::filesystem::create_directory(s.path() / "x.pdf");
                      return s.path() / "x.pdf";
                  },
                  messages::kNotAFile},
        CheckCase{"fifo",
                  [](const ScratchFolder& s) {
                      // A FIFO also passes the extension test but is not a regular file.
                      const auto path = s.path() / "pipe.pdf";
                      ::mkfifo(path.c_str(), 0600);
                      return path;
                  },
                  messages::kNotAFile},
        CheckCase{"link_to_device",
                  [](const ScratchFolder& s) {
                      // The link's own name ends in .pdf while its target is a device; the
                      // expected kNotAFile shows the type check looks at the link's target.
                      std::filesystem::create_symlink("/dev/null", s.path() / "dev.pdf");
                      return s.path() / "dev.pdf";
                  },
                  messages::kNotAFile},
        CheckCase{"link_to_regular_file",
                  [](const ScratchFolder& s) {
                      // Contrast to the device link: a link to a regular PDF is accepted.
                      std::filesystem::create_symlink(s.write("target.pdf", "%PDF"), s.path() / "link.pdf");
                      return s.path() / "link.pdf";
                  },
                  ""},
        CheckCase{"exactly_512_mib", [](const ScratchFolder& s) { return make_sparse(s, "big.pdf", 536'870'912); }, ""},
        CheckCase{"one_byte_over", [](const ScratchFolder& s) { return make_sparse(s, "big.pdf", 536'870'913); },
                  messages::kPdfTooLarge},
        CheckCase{"name_not_utf8", [](const ScratchFolder& s) { return s.write("bad\xff\xfe.pdf", "%PDF"); },
                  messages::kInvalidPdfName},
        CheckCase{"empty_file", [](const ScratchFolder& s) { return s.write("empty.pdf", ""); }, ""},
        // The system would read such a path only up to the NUL, naming the file "secret", which is no PDF.
        CheckCase{"nul_before_the_extension",
                  [](const ScratchFolder& s) {
                      s.write("secret", "not a PDF");
                      // The explicit length 5 keeps the NUL and the .pdf after it; without it the
                      // literal would end at the NUL and add nothing.
                      return std::filesystem::path{(s.path() / "secret").string() + std::string{"\0.pdf", 5}};
                  },
                  messages::kPdfNotFound}),
    [](const auto& info) { return std::string{info.param.label}; });

// The path given goes through a subfolder, a .. step and a symlink. The stored path equals
// canonical(real), so it is fully resolved, and the stored name is the target's name, not
// alias.pdf.
TEST(Intake, EntryHoldsCanonicalPathNameSizeAndToken) {
    ScratchFolder scratch;
    FakeApp app;
    std::filesystem::create_directory(scratch.path() / "sub");
    const auto real = scratch.write("Relatório final.pdf", "%PDF-1.7 body");
    std::filesystem::create_symlink(real, scratch.path() / "sub" / "alias.pdf");

    ASSERT_TRUE(queue_pdf(app, scratch.path() / "sub" / ".." / "sub" / "alias.pdf", Announce::No).ok());

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, std::filesystem::canonical(real));
    EXPECT_EQ(entries[0].name, "Relatório final.pdf");
    // 13 is the byte length of "%PDF-1.7 body": 8 for the header, 1 space, 4 for body.
    EXPECT_EQ(entries[0].size, 13u);
    // The token must be digits, a dash and digits; RequestId.ClockThenCounter below shows the
    // parts are clock nanoseconds and the counter value.
    EXPECT_TRUE(std::regex_match(entries[0].token, std::regex{R"(\d+-\d+)"})) << entries[0].token;
}

// Queuing the same file twice gives two entries. Their token suffixes are the counter values in
// call order: if the counter stood at 41, the suffixes are -41 and -42.
TEST(Intake, TokensDifferEvenForTheSameFileAndFollowTheCounter) {
    ScratchFolder scratch;
    FakeApp app;
    const auto file = scratch.write("a.pdf", "%PDF");
    const std::uint64_t counter = g_request_counter.load();

    ASSERT_TRUE(queue_pdf(app, file, Announce::No).ok());
    ASSERT_TRUE(queue_pdf(app, file, Announce::No).ok());

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].token, entries[1].token);
    EXPECT_TRUE(entries[0].token.ends_with("-" + std::to_string(counter)));
    EXPECT_TRUE(entries[1].token.ends_with("-" + std::to_string(counter + 1)));
}

// The first part of the id must lie between clock readings taken just before and just after the
// call. The second part is the value the counter had before it was incremented.
TEST(RequestId, ClockThenCounter) {
    const auto before = std::chrono::system_clock::now().time_since_epoch();
    const std::string id = next_request_id();
    const auto after = std::chrono::system_clock::now().time_since_epoch();

    const auto dash = id.find('-');
    ASSERT_NE(dash, std::string::npos);
    const auto nanos = std::stoull(id.substr(0, dash));
    EXPECT_GE(nanos, static_cast<std::uint64_t>(std::chrono::nanoseconds{before}.count()));
    EXPECT_LE(nanos, static_cast<std::uint64_t>(std::chrono::nanoseconds{after}.count()));
    // For example, a counter reading 7 after the call means the id ends in -6.
    EXPECT_EQ(std::stoull(id.substr(dash + 1)) + 1, g_request_counter.load());
}

// Throwing inside with_queue must leave the state poisoned. After that, queue_pdf,
// take_pending_pdf and read_pending_pdf each report kQueueAccessFailed.
TEST(PendingPdfQueueState, AnExceptionInsideTheLockPoisonsEveryLaterAccess) {
    ScratchFolder scratch;
    FakeApp app;
    const auto file = scratch.write("a.pdf", "%PDF");
    // Announce::Yes produces the single event counted later, so an unchanged count shows the
    // refused intake emitted nothing.
    ASSERT_TRUE(queue_pdf(app, file, Announce::Yes).ok());
    const std::string token = queued(app)[0].token;

    EXPECT_THROW(app.m_state.with_queue([](PendingPdfQueue&) { throw std::runtime_error{"boom"}; }),
                 std::runtime_error);
    EXPECT_TRUE(app.m_state.poisoned());

    // The refused intake still takes a counter value because its token is made before the queue is
    // reached; the expected counter + 1 pins that order.
    const std::uint64_t counter = g_request_counter.load();
    const Status intake = queue_pdf(app, file, Announce::Yes);
    ASSERT_FALSE(intake.ok());
    EXPECT_EQ(intake.error(), messages::kQueueAccessFailed);
    EXPECT_EQ(g_request_counter.load(), counter + 1) << "the refused intake had already taken its token";
    EXPECT_EQ(app.m_events.size(), 1u) << "no event for an entry that was not queued";

    const auto take = take_pending_pdf(app.m_state);
    ASSERT_FALSE(take.ok());
    EXPECT_EQ(take.error(), messages::kQueueAccessFailed);
    const auto read = read_pending_pdf(app.m_state, token);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), messages::kQueueAccessFailed);
}

// argv[0] is the program path and is skipped, the flag and the .txt are ignored, and both PDFs are
// queued in argument order. Startup intake emits no event and asks for no focus.
TEST(StartupIntake, QueuesEveryPdfArgumentInOrderWithoutAnEvent) {
    ScratchFolder scratch;
    FakeApp app;
    const auto file = scratch.write("start.pdf", "%PDF");
    app.m_arguments = {"/usr/bin/brisel-pdf", "--x", file.string(), "notes.txt",
                       scratch.write("other.pdf", "%PDF").string()};

    setup_app(app);

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "start.pdf");
    EXPECT_EQ(entries[1].name, "other.pdf");
    EXPECT_TRUE(app.m_events.empty());
    EXPECT_TRUE(app.m_focused.empty());
}

// A missing file at startup becomes exactly one warning and does not end the loop, so the valid
// file after it is still queued.
TEST(StartupIntake, ARefusedPdfIsAWarningAndTheNextArgumentIsStillTried) {
    ScratchFolder scratch;
    FakeApp app;
    LogCapture log;
    app.m_arguments = {"brisel-pdf", (scratch.path() / "missing.pdf").string(),
                       scratch.write("valid.pdf", "%PDF").string()};

    setup_app(app);

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "valid.pdf");
    ASSERT_EQ(log.m_records.size(), 1u);
    // Target and exact message text are both asserted, so changing the message constants or the
    // prefix breaks this test.
    EXPECT_EQ(log.m_records[0].target, "brisel_pdf_lib");
    EXPECT_EQ(log.m_records[0].message, "PDF inicial recusado: O arquivo PDF não foi encontrado.");
}

// A later launch queues the file, sends exactly one pdf-open-requested event and focuses the
// window labelled main.
TEST(SecondInstance, QueuesAnnouncesOnceAndFocusesMain) {
    ScratchFolder scratch;
    FakeApp app;
    const auto file = scratch.write("later.pdf", "%PDF-1.4");
    const std::vector<std::string> argv{"/usr/bin/brisel-pdf", file.string()};

    on_second_instance(app, argv, scratch.path());

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(app.m_events.size(), 1u);
    EXPECT_EQ(app.m_events[0].name, "pdf-open-requested");
    // The payload is compared as dumped text, so the key order token, name, size matters;
    // ordered_json keeps insertion order. The size 8 is the length of "%PDF-1.4".
    EXPECT_EQ(app.m_events[0].payload.dump(), R"({"token":")" + entries[0].token + R"(","name":"later.pdf","size":8})");
    EXPECT_EQ(app.m_focused, std::vector<std::string>{"main"});
}

// The file "secret" exists, yet the argument with a NUL before .pdf is refused as not found, and
// focus is still requested.
TEST(SecondInstance, AForwardedPathWithANulIsRefusedAndNothingIsRead) {
    ScratchFolder scratch;
    FakeApp app;
    LogCapture log;
    scratch.write("secret", "not a PDF");
    // The length 11 covers "secret", the NUL and ".pdf", so the whole argument reaches the intake.
    const std::vector<std::string> argv{"/usr/bin/brisel-pdf", std::string{"secret\0.pdf", 11}};

    on_second_instance(app, argv, scratch.path());

    EXPECT_TRUE(queued(app).empty());
    EXPECT_TRUE(app.m_events.empty());
    ASSERT_EQ(log.m_records.size(), 1u);
    // The expected warning is the later-launch prefix followed directly by the check's message.
    EXPECT_EQ(log.m_records[0].message, std::string{messages::kLaterPdfRefused} + std::string{messages::kPdfNotFound});
    EXPECT_EQ(app.m_focused, std::vector<std::string>{"main"});
}

// nowhere.pdf is refused between the two valid files, yet both valid files are queued. Each event
// carries the token of the entry at the same index, so events follow queue order.
TEST(SecondInstance, EveryPdfOfALaterLaunchIsQueuedAndAnnouncedInOrder) {
    ScratchFolder scratch;
    FakeApp app;
    const std::vector<std::string> argv{"brisel-pdf", scratch.write("a.pdf", "%PDF").string(), "nowhere.pdf",
                                        scratch.write("b.pdf", "%PDF").string()};

    on_second_instance(app, argv, scratch.path());

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(app.m_events.size(), 2u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(app.m_events[i].payload["token"], entries[i].token);
    }
    EXPECT_EQ(entries[0].name, "a.pdf");
    EXPECT_EQ(entries[1].name, "b.pdf");
    EXPECT_EQ(app.m_focused, std::vector<std::string>{"main"});
}

// rel.pdf exists only under launch, so success shows a relative argument is resolved against the
// folder passed for the later launch, not against this process's working folder.
TEST(SecondInstance, ARelativePathResolvesAgainstTheLaterLaunchsFolder) {
    ScratchFolder scratch;
    FakeApp app;
    std::filesystem::create_directory(scratch.path() / "launch");
    const auto file = scratch.write("launch/rel.pdf", "%PDF");

    on_second_instance(app, std::vector<std::string>{"brisel-pdf", "rel.pdf"}, scratch.path() / "launch");

    const auto entries = queued(app);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, std::filesystem::canonical(file));
}

// One later launch that queues nothing. warning is the exact text expected in the single log
// record.
struct FocusCase {
    const char* label;
    friend void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.label; }
    std::vector<std::string> argv;
    std::string warning; // empty: none
};

class SecondInstanceFocus : public ::testing::TestWithParam<FocusCase> {};

// In every case nothing is queued or emitted, yet main is focused exactly once. A warning appears
// only when an argument passed the extension test and then failed a file check.
TEST_P(SecondInstanceFocus, AsksForFocusInEveryCase) {
    ScratchFolder scratch;
    FakeApp app;
    LogCapture log;

    on_second_instance(app, GetParam().argv, scratch.path());

    EXPECT_TRUE(queued(app).empty());
    EXPECT_TRUE(app.m_events.empty());
    EXPECT_EQ(app.m_focused, std::vector<std::string>{"main"});
    if (GetParam().warning.empty()) {
        EXPECT_TRUE(log.m_records.empty());
    } else {
        ASSERT_EQ(log.m_records.size(), 1u);
        EXPECT_EQ(log.m_records[0].target, "brisel_pdf_lib");
        EXPECT_EQ(log.m_records[0].message, GetParam().warning);
    }
}

// notes.txt fails the extension test and so is skipped silently. nowhere.pdf passes it and is then
// refused as missing, which is logged.
INSTANTIATE_TEST_SUITE_P(Launches, SecondInstanceFocus,
                         ::testing::Values(FocusCase{"no_arguments", {"brisel-pdf"}, ""},
                                           FocusCase{"no_pdf", {"brisel-pdf", "notes.txt"}, ""},
                                           FocusCase{
                                               "refused_pdf",
                                               {"brisel-pdf", "nowhere.pdf"},
                                               "Solicitação de abertura recusada: O arquivo PDF não foi encontrado."}),
                         [](const auto& info) { return std::string{info.param.label}; });

// With emitting made to fail, the entry stays queued because queuing comes before the event. The
// failure is logged once with the refusal prefix, and focus is still requested.
TEST(SecondInstance, AnEventThatCannotBeSentLeavesTheEntryQueued) {
    ScratchFolder scratch;
    FakeApp app;
    LogCapture log;
    app.m_emit_succeeds = false;
    const auto file = scratch.write("later.pdf", "%PDF");

    on_second_instance(app, std::vector<std::string>{"brisel-pdf", file.string()}, scratch.path());

    EXPECT_EQ(queued(app).size(), 1u);
    ASSERT_EQ(log.m_records.size(), 1u);
    EXPECT_EQ(log.m_records[0].message,
              "Solicitação de abertura recusada: Não foi possível notificar a abertura do PDF.");
    EXPECT_EQ(app.m_focused, std::vector<std::string>{"main"});
}

} // namespace
} // namespace brisel::app
