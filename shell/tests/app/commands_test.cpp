// The page commands through the router: replies, failures, router errors, and the print hand-off.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "app/commands.hpp"
#include "app/intake.hpp"
#include "app/messages.hpp"
#include "fake_app.hpp"

namespace brisel::app {
namespace {

using testing::FakeApp;
using testing::ScratchFolder;

using webview::BytesReply;
using webview::JsonReply;
using webview::Rejection;
using webview::Reply;
/// A command's answer; nothing when the command is not one of the program's.
using CommandReply = std::optional<Reply>;

/// The page sends a byte array as the raw body under the name `bytes`.
CommandReply run(FakeApp& app, std::string name, nlohmann::json args = nlohmann::json::object(),
                 std::optional<Bytes> body = std::nullopt) {
    webview::Invocation invocation{
        .command = std::move(name), .args = std::move(args), .binary_arg = std::nullopt, .window_label = "main"};
    if (body) {
        invocation.binary_arg.emplace("bytes", std::move(*body));
    }
    return dispatch_command(app, std::move(invocation));
}

template <class T>
const T* reply_as(const CommandReply& reply) {
    EXPECT_TRUE(reply.has_value()) << "the command was not known";
    return reply ? std::get_if<T>(&*reply) : nullptr;
}

nlohmann::ordered_json json_of(const CommandReply& reply) {
    const auto* json = reply_as<JsonReply>(reply);
    EXPECT_NE(json, nullptr) << "expected a JSON reply";
    return json ? json->value : nlohmann::ordered_json{};
}

std::string failure_of(const CommandReply& reply) {
    const auto* failure = reply_as<Rejection>(reply);
    EXPECT_NE(failure, nullptr) << "expected a rejection";
    return failure && failure->value.is_string() ? failure->value.get<std::string>() : std::string{};
}

std::string bytes_of(const CommandReply& reply) {
    const auto* bytes = reply_as<BytesReply>(reply);
    EXPECT_NE(bytes, nullptr) << "expected raw bytes";
    return bytes ? std::string(bytes->bytes.begin(), bytes->bytes.end()) : std::string{};
}

class PendingCommands : public ::testing::Test {
protected:
    /// Queues a new file holding `content` and returns its token.
    std::string queue(const std::string& name, const std::string& content) {
        EXPECT_TRUE(queue_pdf(m_app, m_scratch.write(name, content), Announce::No).ok());
        return m_app.m_state.with_queue([](const PendingPdfQueue& q) { return q.back().token; }).value();
    }

    ScratchFolder m_scratch;
    FakeApp m_app{m_scratch.path()};
};

TEST_F(PendingCommands, TakeAnswersNullThenTheOldestNoticeWithoutRemovingIt) {
    EXPECT_EQ(json_of(run(m_app, "take_pending_pdf")).dump(), "null");
    const std::string first = queue("first.pdf", "%PDF-1");
    queue("second.pdf", "%PDF-22");

    const std::string expected = R"({"token":")" + first + R"(","name":"first.pdf","size":6})";
    EXPECT_EQ(json_of(run(m_app, "take_pending_pdf")).dump(), expected);
    EXPECT_EQ(json_of(run(m_app, "take_pending_pdf", nullptr)).dump(), expected);
}

TEST_F(PendingCommands, ReadingTheMiddleTokenRemovesOnlyThatEntry) {
    const std::string a = queue("a.pdf", "AAA");
    const std::string b = queue("b.pdf", "BBB");
    const std::string c = queue("c.pdf", "CCC");

    EXPECT_EQ(bytes_of(run(m_app, "read_pending_pdf", {{"token", b}})), "BBB");

    const auto tokens = m_app.m_state.with_queue([](const PendingPdfQueue& q) {
        std::vector<std::string> out;
        for (const auto& entry : q) {
            out.push_back(entry.token);
        }
        return out;
    });
    EXPECT_EQ(tokens.value(), (std::vector<std::string>{a, c}));
    EXPECT_EQ(json_of(run(m_app, "take_pending_pdf"))["token"], a);
    EXPECT_EQ(failure_of(run(m_app, "read_pending_pdf", {{"token", b}})), messages::kRequestExpired);
}

TEST_F(PendingCommands, UnknownTokensExpire) {
    const std::string token = queue("a.pdf", "%PDF");
    for (const std::string& other :
         {std::string{"0-0"}, token + " ", token.substr(0, token.size() - 1), std::string{}}) {
        EXPECT_EQ(failure_of(run(m_app, "read_pending_pdf", {{"token", other}})), messages::kRequestExpired) << other;
    }
    EXPECT_EQ(position_of_token(PendingPdfQueue{}, token), std::nullopt);
}

TEST_F(PendingCommands, ReadsTheBytesTheFileHoldsNow) {
    const std::string token = queue("grow.pdf", "short");
    m_scratch.write("grow.pdf", "now a longer body");
    EXPECT_EQ(bytes_of(run(m_app, "read_pending_pdf", {{"token", token}})), "now a longer body");
    EXPECT_EQ(bytes_of(run(m_app, "read_pending_pdf", {{"token", queue("empty.pdf", "")}})), "");
}

struct ReplacedFileCase {
    const char* label;
    friend void PrintTo(const ReplacedFileCase& c, std::ostream* os) { *os << c.label; }
    std::function<void(const std::filesystem::path&)> replace;
};

class ReplacedAfterIntake : public PendingCommands, public ::testing::WithParamInterface<ReplacedFileCase> {};

TEST_P(ReplacedAfterIntake, FailsOnceThenExpires) {
    const std::string token = queue("doc.pdf", "%PDF");
    const auto path = m_scratch.path() / "doc.pdf";
    std::filesystem::remove(path);
    GetParam().replace(path);

    EXPECT_EQ(failure_of(run(m_app, "read_pending_pdf", {{"token", token}})), messages::kPdfNotReadable);
    EXPECT_EQ(failure_of(run(m_app, "read_pending_pdf", {{"token", token}})), messages::kRequestExpired);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplacedAfterIntake,
    ::testing::Values(ReplacedFileCase{"deleted", [](const std::filesystem::path&) {}},
                      // A FIFO must not block the read waiting for a writer.
                      ReplacedFileCase{"fifo", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); }},
                      ReplacedFileCase{"folder",
                                       [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
                      ReplacedFileCase{"over_the_limit",
                                       [](const std::filesystem::path& p) {
                                           std::ofstream{p};
                                           std::filesystem::resize_file(p, 536'870'913);
                                       }}),
    [](const auto& info) { return std::string{info.param.label}; });

/// How a call that runs nothing is turned away.
enum class Kind {
    UnknownCommand,   ///< not one of the program's commands: left to the router
    InvalidArguments, ///< an argument is missing or of the wrong JSON type
};

struct RouterCase {
    const char* label;
    friend void PrintTo(const RouterCase& c, std::ostream* os) { *os << c.label; }
    std::string name;
    nlohmann::json args;
    Kind kind;
};

class RouterErrors : public ::testing::TestWithParam<RouterCase> {};

TEST_P(RouterErrors, AreTheRoutersOwnAndRunNothing) {
    ScratchFolder scratch;
    FakeApp app{scratch.path()};
    const std::uint64_t counter = g_request_counter.load();

    const CommandReply reply = run(app, GetParam().name, GetParam().args);

    if (GetParam().kind == Kind::UnknownCommand) {
        EXPECT_FALSE(reply.has_value());
    } else {
        const std::string prefix = "Argumentos inválidos para o comando " + GetParam().name + ": ";
        const std::string message = failure_of(reply);
        EXPECT_TRUE(message.starts_with(prefix) && message.size() > prefix.size()) << message;
    }
    EXPECT_EQ(g_request_counter.load(), counter);
    EXPECT_TRUE(app.m_opened.empty());
}

const nlohmann::json kName = "a.pdf";

INSTANTIATE_TEST_SUITE_P(
    Cases, RouterErrors,
    ::testing::Values(
        RouterCase{"other_case", "Take_pending_pdf", nlohmann::json::object(), Kind::UnknownCommand},
        RouterCase{"unknown", "delete_everything", nlohmann::json::object(), Kind::UnknownCommand},
        RouterCase{"longer_name", "take_pending_pdf ", nlohmann::json::object(), Kind::UnknownCommand},
        RouterCase{"args_not_object", "take_pending_pdf", nlohmann::json::array(), Kind::InvalidArguments},
        RouterCase{"token_missing", "read_pending_pdf", nlohmann::json::object(), Kind::InvalidArguments},
        RouterCase{"token_number", "read_pending_pdf", {{"token", 5}}, Kind::InvalidArguments},
        RouterCase{"bytes_missing", "open_pdf_for_print", {{"suggestedName", kName}}, Kind::InvalidArguments},
        RouterCase{"bytes_not_array",
                   "open_pdf_for_print",
                   {{"bytes", "JVBE"}, {"suggestedName", kName}},
                   Kind::InvalidArguments},
        RouterCase{
            "byte_256", "open_pdf_for_print", {{"bytes", {37, 256}}, {"suggestedName", kName}}, Kind::InvalidArguments},
        RouterCase{"byte_negative",
                   "open_pdf_for_print",
                   {{"bytes", {37, -1}}, {"suggestedName", kName}},
                   Kind::InvalidArguments},
        RouterCase{"byte_fraction",
                   "open_pdf_for_print",
                   {{"bytes", {37, 1.5}}, {"suggestedName", kName}},
                   Kind::InvalidArguments},
        RouterCase{
            "byte_string", "open_pdf_for_print", {{"bytes", {"37"}}, {"suggestedName", kName}}, Kind::InvalidArguments},
        RouterCase{"name_missing", "open_pdf_for_print", {{"bytes", {37}}}, Kind::InvalidArguments},
        RouterCase{
            "name_null", "open_pdf_for_print", {{"bytes", {37}}, {"suggestedName", nullptr}}, Kind::InvalidArguments}),
    [](const auto& info) { return std::string{info.param.label}; });

TEST(ProgramCommands, TakeTheirByteArrayOnlyUnderItsOwnName) {
    ScratchFolder scratch;
    FakeApp app{scratch.path()};
    webview::Invocation invocation{.command = "open_pdf_for_print",
                                   .args = {{"suggestedName", "a.pdf"}},
                                   .binary_arg = std::pair{std::string{"data"}, Bytes{37}},
                                   .window_label = "main"};
    const CommandReply reply = dispatch_command(app, std::move(invocation));
    EXPECT_EQ(failure_of(reply),
              "Argumentos inválidos para o comando open_pdf_for_print: unexpected binary argument `data`");
    EXPECT_TRUE(app.m_opened.empty());
}

class PrintHandOff : public ::testing::Test {
protected:
    CommandReply print(nlohmann::json bytes, nlohmann::json name) {
        return run(m_app, "open_pdf_for_print", {{"bytes", std::move(bytes)}, {"suggestedName", std::move(name)}});
    }

    void SetUp() override {
        std::filesystem::create_directory(runtime_folder());
        std::filesystem::permissions(runtime_folder(), std::filesystem::perms::owner_all);
        m_app.m_runtime = runtime_folder();
    }

    std::filesystem::path runtime_folder() const { return m_scratch.path() / "run"; }
    std::filesystem::path private_folder() const { return runtime_folder() / "brisel-pdf"; }

    ScratchFolder m_scratch;
    FakeApp m_app{m_scratch.path()};
};

TEST_F(PrintHandOff, WritesAPrivateCopyAndOpensIt) {
    const CommandReply reply = print({37, 80, 68, 70, 0, 255}, "Contrato");

    EXPECT_EQ(json_of(reply).dump(), R"({"status":"saved","fileName":"Contrato.pdf"})");
    ASSERT_EQ(m_app.m_opened.size(), 1u);
    const auto opened = m_app.m_opened[0];
    EXPECT_EQ(opened.parent_path(), private_folder());
    EXPECT_TRUE(std::regex_match(opened.filename().string(), std::regex{R"(brisel-pdf-print-\d+-\d+-Contrato\.pdf)"}));
    EXPECT_EQ(testing::read_file(opened), std::string("%PDF\0\xff", 6));

    struct stat file_info {};
    struct stat folder_info {};
    ASSERT_EQ(::lstat(opened.c_str(), &file_info), 0);
    ASSERT_EQ(::lstat(private_folder().c_str(), &folder_info), 0);
    EXPECT_EQ(file_info.st_mode & 07777, 0600u);
    EXPECT_EQ(folder_info.st_mode & 07777, 0700u);
}

TEST_F(PrintHandOff, TheRawBodyCarriesTheBytes) {
    const CommandReply reply = run(m_app, "open_pdf_for_print", {{"suggestedName", "x.pdf"}}, Bytes{1, 2, 3});
    EXPECT_EQ(json_of(reply)["fileName"], "x.pdf");
    ASSERT_EQ(m_app.m_opened.size(), 1u);
    EXPECT_EQ(testing::read_file(m_app.m_opened[0]), "\x01\x02\x03");
}

TEST_F(PrintHandOff, TwoPrintsOfOneDocumentGetTwoFiles) {
    ASSERT_EQ(json_of(print({1}, "a.pdf"))["status"], "saved");
    ASSERT_EQ(json_of(print({2}, "a.pdf"))["status"], "saved");
    ASSERT_EQ(m_app.m_opened.size(), 2u);
    EXPECT_NE(m_app.m_opened[0], m_app.m_opened[1]);
    EXPECT_EQ(testing::read_file(m_app.m_opened[0]), "\x01");
}

TEST_F(PrintHandOff, EmptyBytesWriteNothingAndTakeNoCounterValue) {
    const std::uint64_t counter = g_request_counter.load();
    EXPECT_EQ(failure_of(print(nlohmann::json::array(), "a.pdf")), messages::kNothingToPrint);
    EXPECT_EQ(failure_of(run(m_app, "open_pdf_for_print", {{"suggestedName", "a"}}, Bytes{})),
              messages::kNothingToPrint);
    EXPECT_EQ(g_request_counter.load(), counter);
    EXPECT_FALSE(std::filesystem::exists(private_folder()));
    EXPECT_TRUE(m_app.m_opened.empty());
}

TEST_F(PrintHandOff, AFailedOpenKeepsTheWrittenFile) {
    m_app.m_open_succeeds = false;
    EXPECT_EQ(failure_of(print({1, 2}, "a.pdf")), messages::kPrintOpenFailed);
    ASSERT_EQ(m_app.m_opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_app.m_opened[0]));
}

TEST_F(PrintHandOff, APlantedLinkInPlaceOfThePrivateFolderIsRefused) {
    const auto elsewhere = m_scratch.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, private_folder());

    EXPECT_EQ(failure_of(print({1}, "a.pdf")), messages::kPrintPrepareFailed);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(m_app.m_opened.empty());
}

TEST_F(PrintHandOff, AFolderOwnedBySomeoneElseIsRefused) {
    std::filesystem::create_directory(private_folder());
    if (::chown(private_folder().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give the folder away without privileges";
    }
    EXPECT_EQ(failure_of(print({1}, "a.pdf")), messages::kPrintPrepareFailed);
    EXPECT_TRUE(std::filesystem::is_empty(private_folder()));
}

TEST_F(PrintHandOff, CopiesOlderThanADayGoAtTheNextPrint) {
    std::filesystem::create_directory(private_folder());
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto make = [&](const std::string& name, std::chrono::hours age) {
        const auto path = private_folder() / name;
        std::ofstream{path} << "%PDF";
        std::filesystem::last_write_time(path, now - age);
        return path;
    };
    const auto old_copy = make("brisel-pdf-print-1-0-velho.pdf", std::chrono::hours{49});
    const auto day_old_copy = make("brisel-pdf-print-1-1-ontem.pdf", std::chrono::hours{25});
    const auto recent_copy = make("brisel-pdf-print-1-2-recente.pdf", std::chrono::hours{23});
    const auto other_file = make("outro-arquivo.pdf", std::chrono::hours{49});
    // A link or a folder with the prefix is not a print copy: left alone, and its target untouched.
    const auto target = m_scratch.write("alvo.pdf", "alvo");
    std::filesystem::last_write_time(target, now - std::chrono::hours{49});
    const auto link = private_folder() / "brisel-pdf-print-link.pdf";
    std::filesystem::create_symlink(target, link);
    std::filesystem::create_directory(private_folder() / "brisel-pdf-print-pasta");

    EXPECT_EQ(json_of(print({1}, "novo.pdf"))["status"], "saved");

    EXPECT_FALSE(std::filesystem::exists(old_copy));
    EXPECT_FALSE(std::filesystem::exists(day_old_copy));
    EXPECT_TRUE(std::filesystem::exists(recent_copy));
    EXPECT_TRUE(std::filesystem::exists(other_file));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::read_file(target), "alvo");
    EXPECT_TRUE(std::filesystem::is_directory(private_folder() / "brisel-pdf-print-pasta"));
    ASSERT_EQ(m_app.m_opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_app.m_opened[0]));
}

TEST_F(PrintHandOff, AnExistingOwnFolderIsClosedToOthers) {
    std::filesystem::create_directory(private_folder());
    ::chmod(private_folder().c_str(), 0777);
    EXPECT_EQ(json_of(print({1}, "a.pdf"))["status"], "saved");
    struct stat info {};
    ASSERT_EQ(::stat(private_folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Without a private runtime folder, print copies go to a folder made afresh in the shared temporary folder:
// whatever another user put there under a name they could guess is never used.
class PrintHandOffWithoutRuntimeFolder : public PrintHandOff {
protected:
    std::vector<std::filesystem::path> fresh_folders() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator{m_scratch.path()}) {
            if (std::regex_match(entry.path().filename().string(), std::regex{R"(brisel-pdf-[A-Za-z0-9]{6})"})) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(PrintHandOffWithoutRuntimeFolder, PlantedFoldersAndLinksAreNeverUsed) {
    struct Case {
        const char* label;
        std::optional<std::filesystem::path> runtime; // the session's runtime folder, when any
    };
    const auto open_runtime = m_scratch.path() / "open-run";
    std::filesystem::create_directory(open_runtime);
    std::filesystem::permissions(open_runtime, std::filesystem::perms::all);
    const auto linked_runtime = m_scratch.path() / "linked-run";
    std::filesystem::create_directory_symlink(runtime_folder(), linked_runtime);
    // What another user could have made first under the names of the shared folder.
    const auto planted_folder = m_scratch.path() / ("brisel-pdf-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(planted_folder);
    const auto elsewhere = m_scratch.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, m_scratch.path() / "brisel-pdf");

    for (const Case& c : {Case{"no runtime folder", std::nullopt}, Case{"one open to others", open_runtime},
                          Case{"a link", linked_runtime}}) {
        SCOPED_TRACE(c.label);
        m_app.m_runtime = c.runtime;
        m_app.m_opened.clear();
        ASSERT_EQ(json_of(print({1}, "a.pdf"))["status"], "saved");
        ASSERT_EQ(json_of(print({2}, "b.pdf"))["status"], "saved");

        ASSERT_EQ(fresh_folders().size(), 1u) << "one folder per run, made at the first print";
        const auto folder = fresh_folders().front();
        ASSERT_EQ(m_app.m_opened.size(), 2u);
        EXPECT_EQ(m_app.m_opened[0].parent_path(), folder);
        EXPECT_EQ(m_app.m_opened[1].parent_path(), folder);
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_TRUE(std::filesystem::is_empty(planted_folder));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_TRUE(std::filesystem::is_empty(open_runtime));
        EXPECT_FALSE(std::filesystem::exists(private_folder()));
    }
}

TEST_F(PrintHandOffWithoutRuntimeFolder, AFolderThatStoppedBeingPrivateIsReplaced) {
    m_app.m_runtime.reset();
    ASSERT_EQ(json_of(print({1}, "a.pdf"))["status"], "saved");
    const auto first = m_app.m_opened.at(0).parent_path();
    std::filesystem::permissions(first, std::filesystem::perms::all);

    ASSERT_EQ(json_of(print({2}, "a.pdf"))["status"], "saved");
    EXPECT_NE(m_app.m_opened.at(1).parent_path(), first);
    EXPECT_EQ(testing::read_file(m_app.m_opened.at(1)), "\x02");
}

std::string repeat(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

/// U+0001 to U+001F, each once.
std::string control_characters() {
    std::string text;
    for (char c = 1; c < 0x20; ++c) {
        text += c;
    }
    return text;
}

struct PrintNameCase {
    const char* label;
    friend void PrintTo(const PrintNameCase& c, std::ostream* os) { *os << c.label; }
    std::string suggested;
    std::string file_name; // empty: the write fails
};

class PrintNames : public PrintHandOff, public ::testing::WithParamInterface<PrintNameCase> {};

TEST_P(PrintNames, SanitisedAndEndingInPdf) {
    const CommandReply reply = print({37}, GetParam().suggested);
    if (GetParam().file_name.empty()) {
        EXPECT_EQ(failure_of(reply), messages::kPrintPrepareFailed);
        EXPECT_TRUE(m_app.m_opened.empty());
        EXPECT_TRUE(std::filesystem::is_empty(private_folder())) << "nothing may land in the folder";
        return;
    }
    EXPECT_EQ(json_of(reply)["fileName"], GetParam().file_name);
    ASSERT_EQ(m_app.m_opened.size(), 1u);
    const std::string on_disk = m_app.m_opened[0].filename().string();
    EXPECT_TRUE(on_disk.ends_with("-" + GetParam().file_name)) << on_disk;
    EXPECT_LE(on_disk.size(), 255u);
    EXPECT_EQ(m_app.m_opened[0].parent_path(), private_folder());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintNames,
    ::testing::Values(
        PrintNameCase{"separators", "a/b:c", "a-b-c.pdf"},
        PrintNameCase{"all_nine", "1<2>3:4\"5/6\\7|8?9*", "1-2-3-4-5-6-7-8-9-.pdf"},
        PrintNameCase{"upper_extension_kept", "Relatório.PDF", "Relatório.PDF"},
        PrintNameCase{"blank_after_extension", "x.pdf ", "x.pdf .pdf"}, PrintNameCase{"empty", "", ".pdf"},
        PrintNameCase{"only_extension", ".pdf", ".pdf"}, PrintNameCase{"dot_dot", "..", "...pdf"},
        PrintNameCase{"path_climb", "../../etc/x", "..-..-etc-x.pdf"},
        PrintNameCase{"non_ascii", "Ação é ótima", "Ação é ótima.pdf"},
        // Control characters are copied unchanged: the file system takes every byte but NUL and "/".
        PrintNameCase{"tab", "tab\there", "tab\there.pdf"}, PrintNameCase{"newline", "a\nb", "a\nb.pdf"},
        PrintNameCase{"carriage_return_and_escape", "a\r\x1b[0m.pdf", "a\r\x1b[0m.pdf"},
        PrintNameCase{"every_c0_control_but_nul", control_characters(), control_characters() + ".pdf"},
        PrintNameCase{"delete_char", "a\x7f", "a\x7f.pdf"},
        // U+0085 and U+009F, in UTF-8.
        PrintNameCase{"c1_controls", "a\xC2\x85\xC2\x9F", "a\xC2\x85\xC2\x9F.pdf"},
        // The one character that the file system refuses and that is not replaced.
        PrintNameCase{"nul", std::string("a\0b.pdf", 7), ""},
        PrintNameCase{"nul_among_controls", std::string("\t\0", 2), ""},
        // Names are cut to 196 bytes, so that prefix, id and name fit the 255 bytes of a file
        // name; the extension stays, and no character is cut in two.
        PrintNameCase{"too_long", std::string(300, 'x'), std::string(192, 'x') + ".pdf"},
        PrintNameCase{"too_long_upper_extension", std::string(300, 'x') + ".PDF", std::string(192, 'x') + ".PDF"},
        PrintNameCase{"exactly_fits", std::string(192, 'x') + ".pdf", std::string(192, 'x') + ".pdf"},
        PrintNameCase{"two_byte_letters", repeat("ç", 150), repeat("ç", 96) + ".pdf"},
        PrintNameCase{"two_byte_letters_off_by_one", "a" + repeat("ç", 150), "a" + repeat("ç", 95) + ".pdf"},
        PrintNameCase{"four_byte_letters", "ab" + repeat("\xF0\x9F\x93\x84", 60),
                      "ab" + repeat("\xF0\x9F\x93\x84", 47) + ".pdf"}),
    [](const auto& info) { return std::string{info.param.label}; });

TEST(SanitizeFileName, ReplacesOnlyTheNineCharacters) {
    EXPECT_EQ(sanitize_file_name("<>:\"/\\|?*"), "---------");
    EXPECT_EQ(sanitize_file_name(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(sanitize_file_name("Ação. -_()[]"), "Ação. -_()[]");
}

} // namespace
} // namespace brisel::app
