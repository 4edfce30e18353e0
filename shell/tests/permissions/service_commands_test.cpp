/*
 * Runs the commands the page sends to the shell through ServiceCommands, with a fake platform, a
 * fixed update feed and an installer that starts nothing. The fake platform runs background and
 * main-thread work inline, so each dispatch answers before it returns and call() can read the
 * reply straight away. The tests cover writes that need a path the user first picked in the save
 * dialog, write failures and symbolic links, resource ids, window and event commands, the update
 * check and its time limit, and drafts stored as owner-only files that are written whole or in
 * parts and are read while other writes run.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "update/updater.hpp"
#include "webview/draft_files.hpp"
#include "webview/messages.hpp"
#include "webview/permissions.hpp"
#include "webview/service_commands.hpp"

namespace brisel::webview {
namespace {

namespace fs = std::filesystem;

/// Runs background work at once and records what the page asked of the platform.
class FakePlatform final : public PlatformServices {
public:
    // Records the options and answers at once with dialog_answer, so a test sets that answer
    // before calling "plugin:dialog|save"; an empty answer stands for a cancelled dialog.
    void show_save_dialog(std::string_view, SaveDialogOptions options,
                          std::function<void(std::optional<fs::path>)> done) override {
        dialogs.push_back(std::move(options));
        done(dialog_answer);
    }
    std::optional<std::string> window_title(std::string_view label) override {
        // Only the "main" window has a title here.
        return label == "main" ? std::optional<std::string>{"Brisel PDF - Quenfor"} : std::nullopt;
    }
    void request_window_close(std::string_view label) override { closed.emplace_back(label); }
    void destroy_window(std::string_view label) override { destroyed.emplace_back(label); }
    void restart() override { ++restarts; }
    void emit(std::string_view event, const nlohmann::ordered_json&) override { emitted.emplace_back(event); }
    // Running the task inline makes every command answer during dispatch.
    void run_in_background(std::function<void()> task) override { task(); }
    void run_on_main_thread(std::function<void()> task) override { task(); }

    std::optional<fs::path> dialog_answer;
    std::vector<SaveDialogOptions> dialogs;
    std::vector<std::string> closed;
    std::vector<std::string> destroyed;
    std::vector<std::string> emitted;
    int restarts{0};
};

/// A feed host that always answers with the same status and body (or throws what it is told to), and
/// records the requests.
class FixedFeed final : public update::HttpClient {
public:
    // Records every request, including one whose throws hook then throws.
    Result<update::HttpResponse> get(const update::HttpRequest& request) const override {
        // The method is const, which is why requests is mutable.
        requests.push_back(request);
        // An empty function leaves the hook off; a test resets it to nullptr to end the failures.
        if (throws) {
            throws();
        }
        return response;
    }
    // 204 with no body is what the update check reads as no update, and that is the answer before
    // a test sets another response.
    update::HttpResponse response{204, {}};
    std::function<void()> throws;
    mutable std::vector<update::HttpRequest> requests;
};

/// An installer hand-off that starts nothing: the update service works as in a build that has one.
class StartsNothing final : public update::InstallerLauncher {
public:
    // Returns an empty Status for every launch.
    [[nodiscard]] Status launch(const update::Bytes&) override { return {}; }
};

// Each test gets a fresh folder of its own, and the service's drafts folder sits inside it.
class ServiceCommandsTest : public ::testing::Test {
protected:
    // m_folder is set by its initializer before this body runs; removing it first clears whatever
    // an earlier run of the same test left behind.
    ServiceCommandsTest() {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    // Everything a test wrote, links and drafts included, goes with the folder.
    ~ServiceCommandsTest() override { fs::remove_all(m_folder); }

    // Dispatches one command from the main window and returns its reply; the optional binary part
    // is a named body, such as the bytes of a file write.
    Reply call(std::string command, nlohmann::json args = nlohmann::json::object(),
               std::optional<std::pair<std::string, Bytes>> binary = std::nullopt) {
        std::optional<Reply> answer;
        // The rejection given for a command whose channel ends without a reply, kept to tell such
        // a drop apart from a real answer.
        const Rejection dropped = errors::unanswered(command);
        // The callback keeps the reply; with the fake platform it runs before dispatch returns.
        ReplyChannel channel{command, [&](Reply reply) { answer = std::move(reply); }};
        // The command and its arguments are moved into the Invocation, which is why command is
        // taken by value.
        m_commands.dispatch(Invocation{std::move(command), std::move(args), std::move(binary), "main"},
                            std::move(channel));
        EXPECT_TRUE(answer) << "no answer";
        const auto* rejection = answer ? std::get_if<Rejection>(&*answer) : nullptr;
        // A reply equal to the drop rejection means the channel was lost without an answer, which
        // fails the test.
        EXPECT_FALSE(rejection != nullptr && rejection->value == dropped.value) << "dropped without an answer";
        return answer.value_or(Rejection{"no answer"});
    }

    static std::string content_of(const fs::path& path) {
        std::ifstream in{path, std::ios::binary};
        return {std::istreambuf_iterator<char>{in}, {}};
    }

    // Bytes of the text exactly as written, with no terminating zero.
    static Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

    static fs::path test_folder() {
        // The process id and the test name keep folders of different tests and of parallel runs
        // apart.
        return fs::temp_directory_path() / ("service-commands-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    fs::path m_folder = test_folder();
    fs::path m_drafts = m_folder / "data" / "drafts";
    FakePlatform m_platform;
    std::shared_ptr<FixedFeed> m_feed = std::make_shared<FixedFeed>();
    // Declared after m_platform, m_feed and m_drafts so those are built before the service that
    // uses them.
    ServiceCommands m_commands{m_platform,
                               std::make_shared<update::Updater>(
                                   update::UpdaterSettings{.endpoints = {"https://updates.test/updates/latest.json"},
                                                           .public_key = "",
                                                           .current_version = *context::SemanticVersion::parse("2.2.3"),
                                                           .platform_keys = {"windows-x86_64-nsis", "windows-x86_64"}},
                                   m_feed, std::make_shared<StartsNothing>()),
                               m_drafts};
};

// The text of a string rejection; an empty string for a success or for a rejection whose value is
// not a string.
std::string rejection_text(const Reply& reply) {
    const auto* rejection = std::get_if<Rejection>(&reply);
    return rejection != nullptr && rejection->value.is_string() ? rejection->value.get<std::string>() : "";
}

TEST_F(ServiceCommandsTest, WritesOnlyWhereTheUserPickedInTheSaveDialog) {
    // The name holds a non-ASCII letter and a space, so the path reaches the file system
    // unchanged.
    const fs::path picked = m_folder / "cópia marcada.pdf";
    const fs::path other = m_folder / "outro.pdf";

    // Before any dialog nothing is granted, so the write is refused and no file is made.
    const Reply before = call("plugin:fs|write_file", {{"path", picked.string()}}, {{"data", bytes_of("%PDF-1")}});
    EXPECT_TRUE(rejection_text(before).starts_with("Chamada recusada: ")) << rejection_text(before);
    EXPECT_FALSE(fs::exists(picked));

    m_platform.dialog_answer = picked;
    const Reply chosen =
        call("plugin:dialog|save", {{"title", "Salvar cópia marcada"},
                                    {"defaultPath", "documento-marcado.pdf"},
                                    {"filters", {{{"name", "Documento PDF"}, {"extensions", {"pdf"}}}}}});
    // The dialog's answer is the picked path as a JSON string.
    ASSERT_TRUE(std::holds_alternative<JsonReply>(chosen));
    EXPECT_EQ(std::get<JsonReply>(chosen).value, picked.string());
    ASSERT_EQ(m_platform.dialogs.size(), 1u);
    EXPECT_EQ(m_platform.dialogs[0].title, "Salvar cópia marcada");
    EXPECT_EQ(m_platform.dialogs[0].default_path, "documento-marcado.pdf");
    EXPECT_EQ(m_platform.dialogs[0].filters[0].extensions, (std::vector<std::string>{"pdf"}));

    // The picked path, also when written another way; the raw body and a JSON byte list both carry the data.
    EXPECT_TRUE(std::holds_alternative<JsonReply>(
        call("plugin:fs|write_file", {{"path", picked.string()}}, {{"data", bytes_of("%PDF-1 primeira")}})));
    EXPECT_EQ(content_of(picked), "%PDF-1 primeira");
    // The folder "x" does not exist; the path is still expected to be taken as the picked file,
    // which is then written.
    const std::string roundabout = (m_folder / "x" / ".." / "cópia marcada.pdf").string();
    EXPECT_TRUE(
        std::holds_alternative<JsonReply>(call("plugin:fs|write_file", {{"path", roundabout}, {"data", {37, 80}}})));
    EXPECT_EQ(content_of(picked), "%P") << "a shorter write replaces the whole file";

    // Refused: another file in the same folder, the bare file name alone, and a name that only
    // starts with the picked one.
    for (const fs::path& refused : {other, fs::path{"cópia marcada.pdf"}, m_folder / "cópia marcada.pdf.bak"}) {
        const Reply reply = call("plugin:fs|write_file", {{"path", refused.string()}}, {{"data", bytes_of("x")}});
        EXPECT_TRUE(rejection_text(reply).starts_with("Chamada recusada: ")) << refused;
        // The bare-name case shares the picked file's name, which already exists, so only other
        // names are checked for a new file.
        EXPECT_FALSE(fs::exists(m_folder / refused.filename()) && refused.filename() != picked.filename()) << refused;
    }
}

// A cancelled dialog answers null, and no write is allowed afterwards.
TEST_F(ServiceCommandsTest, ACancelledDialogAnswersNullAndGrantsNothing) {
    const Reply cancelled = call("plugin:dialog|save", {{"title", "Exportar comentários"}});
    ASSERT_TRUE(std::holds_alternative<JsonReply>(cancelled));
    EXPECT_TRUE(std::get<JsonReply>(cancelled).value.is_null());
    const Reply write =
        call("plugin:fs|write_file", {{"path", (m_folder / "a.txt").string()}}, {{"data", bytes_of("x")}});
    EXPECT_TRUE(rejection_text(write).starts_with("Chamada recusada: "));
}

TEST_F(ServiceCommandsTest, AFailedWriteKeepsTheUsersFile) {
    const fs::path picked = m_folder / "a.pdf";
    std::ofstream{picked} << "anterior";
    m_platform.dialog_answer = picked;
    // The dialog grants the path; its reply is not needed.
    static_cast<void>(call("plugin:dialog|save"));
    // A file-size limit makes the write fail part-way, as a full disk would.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // A 4-byte limit lets the write start and then fail part-way; it holds for the whole process
    // until it is restored below.
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Reply reply =
        call("plugin:fs|write_file", {{"path", picked.string()}}, {{"data", bytes_of("novo conteúdo")}});
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_TRUE(rejection_text(reply).starts_with("Não foi possível gravar o arquivo.")) << rejection_text(reply);
    // The earlier content stays, so the new bytes never went into the user's file directly.
    EXPECT_EQ(content_of(picked), "anterior");
    // Only the user's file is left in the folder: nothing temporary stays behind after the
    // failure.
    EXPECT_EQ(std::distance(fs::directory_iterator{m_folder}, fs::directory_iterator{}), 1) << "no leftover file";
}

/// The files and links under `folder`, at any depth (links not followed), by path relative to it.
std::vector<std::string> entries_under(const fs::path& folder, const fs::path& prefix = {}) {
    // Names are built from prefix, so the result uses paths relative to the first folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) {
        const fs::path name = prefix / entry.path().filename();
        names.push_back(name.string());
        // symlink_status does not follow links, so a link to a folder is listed but not entered,
        // and a loop of links cannot recurse.
        if (fs::is_directory(entry.symlink_status())) {
            std::ranges::move(entries_under(entry.path(), name), std::back_inserter(names));
        }
    }
    // Each call sorts its own list, so the top-level result is sorted as a whole.
    std::ranges::sort(names);
    return names;
}

TEST_F(ServiceCommandsTest, AWriteOverAChosenFileKeepsItsModeOwnerAndAttributesAndFollowsItsLinks) {
    struct Case {
        const char* name;
        /// Relative to the case's folder: the path the user picks, and the links to make first (path, target).
        std::string chosen;
        std::vector<std::pair<std::string, std::string>> links;
        /// The file that receives the bytes, and whether it held a file of mode 0600 before.
        std::string receiving;
        bool existed;
    };
    // The cases cover a plain file, a link, a chain of relative links whose second step is
    // relative to its own folder, an absolute link and a link to a file that does not exist yet.
    const Case cases[] = {
        {"an owner-only file", "cópia.pdf", {}, "cópia.pdf", true},
        {"a link to an owner-only file", "atalho.pdf", {{"atalho.pdf", "real/cópia.pdf"}}, "real/cópia.pdf", true},
        {"a chain of relative links",
         "atalho.pdf",
         {{"atalho.pdf", "real/meio.pdf"}, {"real/meio.pdf", "../outra/cópia.pdf"}},
         "outra/cópia.pdf",
         true},
        {"an absolute link", "atalho.pdf", {{"atalho.pdf", "<folder>/real/cópia.pdf"}}, "real/cópia.pdf", true},
        {"a dangling link", "atalho.pdf", {{"atalho.pdf", "real/nova.pdf"}}, "real/nova.pdf", false},
    };
    // Only root can give the file another owner, so the owner checks run only then.
    const bool root = ::geteuid() == 0;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const fs::path folder = m_folder / entry.name;
        for (const char* sub : {"real", "outra"}) {
            fs::create_directories(folder / sub);
        }
        const fs::path receiving = folder / entry.receiving;
        if (entry.existed) {
            // The old content is longer than the new bytes, so any leftover tail would show in the
            // content check below.
            std::ofstream{receiving} << "conteúdo anterior, mais longo que o novo";
            fs::permissions(receiving, fs::perms::owner_read | fs::perms::owner_write);
            if (root) {
                // An owner and group other than the test's own, so a write that made a new file
                // would lose them.
                ASSERT_EQ(::chown(receiving.c_str(), 4321, 8765), 0);
            }
        }
        const char attribute[] = "user.brisel.origem";
        // 12 is the length of the value; the attribute is checked only if the file system took it.
        const bool has_attribute =
            entry.existed && ::setxattr(receiving.c_str(), attribute, "digitalizado", 12, 0) == 0;
        for (const auto& [link, target] : entry.links) {
            std::string text = target;
            if (text.starts_with("<folder>")) {
                // "<folder>" is replaced by the case's folder to make an absolute link target.
                text = folder.string() + text.substr(std::string_view{"<folder>"}.size());
            }
            fs::create_symlink(text, folder / link);
        }
        // The link targets are read before the write so they can be compared afterwards.
        const auto links_before = [&] {
            std::vector<std::string> targets;
            for (const auto& link : entry.links) {
                targets.push_back(fs::read_symlink(folder / link.first).string());
            }
            return targets;
        }();

        m_platform.dialog_answer = folder / entry.chosen;
        static_cast<void>(call("plugin:dialog|save"));
        const Reply reply = call("plugin:fs|write_file", {{"path", (folder / entry.chosen).string()}},
                                 {{"data", bytes_of("%PDF-novo")}});
        ASSERT_TRUE(std::holds_alternative<JsonReply>(reply)) << rejection_text(reply);

        // The receiving file holds exactly the new bytes, whichever link chain led to it.
        EXPECT_EQ(content_of(receiving), "%PDF-novo");
        for (std::size_t at = 0; at < entry.links.size(); ++at) {
            EXPECT_TRUE(fs::is_symlink(folder / entry.links[at].first)) << "the link stays a link";
            // Each link keeps its own target text, so the write went through the links and did not
            // replace them.
            EXPECT_EQ(fs::read_symlink(folder / entry.links[at].first).string(), links_before[at]);
        }
        struct stat info {};
        // lstat does not follow links, so the receiving path itself must be a regular file.
        ASSERT_EQ(::lstat(receiving.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        if (entry.existed) {
            // Masking with 07777 drops the file-type bits and leaves the permission bits, which
            // must stay 0600.
            EXPECT_EQ(info.st_mode & 07777, 0600U);
        }
        if (entry.existed && root) {
            EXPECT_EQ(info.st_uid, 4321U);
            EXPECT_EQ(info.st_gid, 8765U);
        }
        if (has_attribute) {
            std::array<char, 32> value{};
            const ssize_t size = ::getxattr(receiving.c_str(), attribute, value.data(), value.size());
            // A failed getxattr returns -1, which gives an empty string and fails the comparison.
            EXPECT_EQ(std::string(value.data(), size > 0 ? static_cast<std::size_t>(size) : 0), "digitalizado");
        }
        for (const std::string& name : entries_under(folder)) {
            // No name in the folder may hold ".brisel-", the mark checked for temporary files of
            // the write.
            EXPECT_EQ(name.find(".brisel-"), std::string::npos) << "temporary file left: " << name;
        }
    }
}

TEST_F(ServiceCommandsTest, AWriteThroughALoopOfLinksFailsAndChangesNothing) {
    // a.pdf and b.pdf point at each other, so resolving either never reaches a file.
    fs::create_symlink("b.pdf", m_folder / "a.pdf");
    fs::create_symlink("a.pdf", m_folder / "b.pdf");
    m_platform.dialog_answer = m_folder / "a.pdf";
    static_cast<void>(call("plugin:dialog|save"));
    const Reply reply =
        call("plugin:fs|write_file", {{"path", (m_folder / "a.pdf").string()}}, {{"data", bytes_of("%PDF")}});
    // The loop fails as a write failure, not as a refused call, since the dialog granted the path.
    EXPECT_TRUE(rejection_text(reply).starts_with(messages::kWriteFailed)) << rejection_text(reply);
    // Still only the two links: no file was made and neither link was replaced.
    EXPECT_EQ(entries_under(m_folder), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(fs::is_symlink(m_folder / "a.pdf"));
}

TEST_F(ServiceCommandsTest, OpensPickedFilesForWritingOnly) {
    const fs::path picked = m_folder / "comentarios.txt";
    m_platform.dialog_answer = picked;
    static_cast<void>(call("plugin:dialog|save"));

    // Asking to read as well is refused, even for the picked path.
    const Reply read =
        call("plugin:fs|open", {{"path", picked.string()}, {"options", {{"read", true}, {"write", true}}}});
    EXPECT_TRUE(rejection_text(read).starts_with("Chamada recusada: "));
    const Reply elsewhere = call(
        "plugin:fs|open", {{"path", (m_folder / "b.txt").string()}, {"options", {{"write", true}, {"create", true}}}});
    EXPECT_TRUE(rejection_text(elsewhere).starts_with("Chamada recusada: "));

    const Reply opened = call("plugin:fs|open", {{"path", picked.string()},
                                                 {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
    ASSERT_TRUE(std::holds_alternative<JsonReply>(opened)) << rejection_text(opened);
    // A successful open answers with a resource id as a number within 32 bits.
    const auto rid = std::get<JsonReply>(opened).value.get<std::uint32_t>();
    const Reply written = call("plugin:fs|write", {{"rid", rid}}, {{"data", bytes_of("\xEF\xBB\xBFolá")}});
    ASSERT_TRUE(std::holds_alternative<JsonReply>(written));
    // 7 bytes written: the three escaped bytes, 'o', 'l' and the two bytes of 'á' in UTF-8.
    EXPECT_EQ(std::get<JsonReply>(written).value, 7);
    // Closing the resource is what makes the bytes checked below appear in the file.
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:resources|close", {{"rid", rid}})));
    EXPECT_EQ(content_of(picked), "\xEF\xBB\xBFolá");
    // After the close the id names nothing, so a write by it is rejected.
    EXPECT_FALSE(rejection_text(call("plugin:fs|write", {{"rid", rid}, {"data", {1}}})).empty()) << "closed";
}

TEST_F(ServiceCommandsTest, WindowEventAndProcessCommands) {
    const Reply title = call("plugin:window|title");
    ASSERT_TRUE(std::holds_alternative<JsonReply>(title)) << rejection_text(title);
    EXPECT_EQ(std::get<JsonReply>(title).value, "Brisel PDF - Quenfor");
    // Listening emits nothing; only the explicit emit below reaches the platform.
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:event|listen", {{"event", "pdf-open-requested"}})));
    EXPECT_TRUE(
        std::holds_alternative<JsonReply>(call("plugin:event|emit", {{"event", "x"}, {"payload", {{"a", 1}}}})));
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:window|close")));
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:window|destroy")));
    // The restart's reply is not checked; only the platform's count is.
    static_cast<void>(call("plugin:process|restart"));
    EXPECT_EQ(m_platform.emitted, (std::vector<std::string>{"x"}));
    EXPECT_EQ(m_platform.closed, (std::vector<std::string>{"main"}));
    EXPECT_EQ(m_platform.destroyed, (std::vector<std::string>{"main"}));
    EXPECT_EQ(m_platform.restarts, 1);
}

TEST_F(ServiceCommandsTest, EveryGrantedCommandIsAnswered) {
    // Each granted service command is sent with empty arguments; a rejection for bad arguments is
    // fine, but not one for an unknown command.
    for (const GrantedService& service : granted_service_commands()) {
        for (const std::string_view command : service.commands) {
            const std::string name = service_command_name(service.service, command);
            const std::string rejection = rejection_text(call(name));
            EXPECT_FALSE(rejection.starts_with("Comando desconhecido")) << name << ": " << rejection;
        }
    }
}

TEST_F(ServiceCommandsTest, BadArgumentsAndCommandsNotOfferedAreRejected) {
    const struct {
        const char* command;
        nlohmann::json args;
        const char* message_start;
    } cases[] = {
        {"plugin:fs|write_file", {{"data", {1}}}, "Argumentos inválidos para o comando plugin:fs|write_file: "},
        {"plugin:fs|write_file", {{"path", "/tmp/a"}, {"data", {256}}}, "Argumentos inválidos"},
        {"plugin:event|listen", {{"event", 7}}, "Argumentos inválidos"},
        {"plugin:dialog|save", {{"filters", {{{"name", "PDF"}}}}}, "Argumentos inválidos"},
        {"plugin:updater|download_and_install", {{"rid", 99}}, "A atualização oferecida não existe mais."},
        // Resource ids are whole numbers within 32 bits: nothing wraps around onto another resource.
        {"plugin:resources|close", {{"rid", -1}}, "Argumentos inválidos"},
        {"plugin:resources|close", {{"rid", 4294967297ull}}, "Argumentos inválidos"},
        {"plugin:resources|close", {{"rid", 1.5}}, "Argumentos inválidos"},
        {"plugin:updater|download", {{"rid", "1"}}, "Argumentos inválidos"},
        {"plugin:updater|check", {{"timeout", "15000"}}, "Argumentos inválidos"},
        {"plugin:menu|popup", {}, "Comando desconhecido: plugin:menu|popup."},
    };
    // On failure the command is sent again only to print its rejection in the message.
    for (const auto& entry : cases) {
        EXPECT_TRUE(rejection_text(call(entry.command, entry.args)).starts_with(entry.message_start))
            << entry.command << ": " << rejection_text(call(entry.command, entry.args));
    }
}

TEST_F(ServiceCommandsTest, UpdateCheckAnswersTheOfferOrNull) {
    // The default 204 response answers null: no update offered.
    EXPECT_TRUE(std::get<JsonReply>(call("plugin:updater|check", {{"timeout", 15000}})).value.is_null());

    const std::string manifest =
        R"({"version":"2.3.0","notes":"Novidades","pub_date":"2026-12-01T10:00:00Z",)"
        R"("platforms":{"windows-x86_64":{"url":"https://updates.test/s.exe","signature":"c2ln"}}})";
    m_feed->response = {200, bytes_of(manifest)};
    const Reply offered = call("plugin:updater|check", {{"timeout", 15000}});
    ASSERT_TRUE(std::holds_alternative<JsonReply>(offered)) << rejection_text(offered);
    const auto& offer = std::get<JsonReply>(offered).value;
    // The offer passes on the feed's version, notes and date and adds the current version and a
    // resource id.
    EXPECT_EQ(offer["version"], "2.3.0");
    EXPECT_EQ(offer["currentVersion"], "2.2.3");
    EXPECT_EQ(offer["body"], "Novidades");
    EXPECT_EQ(offer["date"], "2026-12-01T10:00:00Z");
    const auto rid = offer["rid"].get<std::uint32_t>();

    // Declining releases the offer; it can no longer be installed.
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:resources|close", {{"rid", rid}})));
    EXPECT_EQ(rejection_text(call("plugin:updater|download_and_install", {{"rid", rid}})),
              "A atualização oferecida não existe mais.");

    // A 503 from the feed fails the check with a rejection.
    m_feed->response = {503, {}};
    EXPECT_FALSE(rejection_text(call("plugin:updater|check", {{"timeout", 15000}})).empty());
}

TEST_F(ServiceCommandsTest, AnUpdateCheckAlwaysHasASensibleTimeLimit) {
    const struct {
        const char* name;
        nlohmann::json args;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"the page's limit", {{"timeout", 15000}}, std::chrono::milliseconds{15'000}},
        {"a fraction of a millisecond dropped", {{"timeout", 15000.75}}, std::chrono::milliseconds{15'000}},
        {"none", nlohmann::json::object(), std::chrono::milliseconds{30'000}},
        {"null", {{"timeout", nullptr}}, std::chrono::milliseconds{30'000}},
        {"zero", {{"timeout", 0}}, std::chrono::milliseconds{30'000}},
        // Read as an unsigned count, -1 once wrapped to a negative duration and the check ran without limit.
        {"negative", {{"timeout", -1}}, std::chrono::milliseconds{30'000}},
        {"largest unsigned", {{"timeout", 18446744073709551615ull}}, std::chrono::milliseconds{30'000}},
        {"a year", {{"timeout", 31'536'000'000}}, std::chrono::milliseconds{30'000}},
        {"absurd float", {{"timeout", 1e300}}, std::chrono::milliseconds{30'000}},
        {"ten minutes", {{"timeout", 600'000}}, std::chrono::milliseconds{600'000}},
    };
    for (const auto& entry : cases) {
        // Cleared for each case so exactly one request, that case's own, is read.
        m_feed->requests.clear();
        const Reply reply = call("plugin:updater|check", entry.args);
        ASSERT_TRUE(std::holds_alternative<JsonReply>(reply)) << entry.name << ": " << rejection_text(reply);
        ASSERT_EQ(m_feed->requests.size(), 1u) << entry.name;
        // The limit is read from the request the feed got, so it is what the check really used.
        EXPECT_EQ(m_feed->requests[0].timeout, entry.limit) << entry.name;
    }
}

TEST_F(ServiceCommandsTest, ADeeplyNestedManifestFailsTheCheckAndNothingElse) {
    // 100,000 nested arrays in a field of its own, about 200 KB: this once overflowed the stack of the
    // thread that copied the parsed manifest into the page's answer.
    const std::string manifest = R"({"version":"2.3.0","url":"https://updates.test/s.exe","signature":"c2ln","x":)" +
                                 std::string(100'000, '[') + std::string(100'000, ']') + "}";
    m_feed->response = {200, bytes_of(manifest)};
    std::optional<Reply> reply;
    // On a thread of its own, as the check runs in the program.
    std::thread{[&] { reply = call("plugin:updater|check", {{"timeout", 15000}}); }}.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(rejection_text(*reply),
              "O manifesto de atualização é inválido: aninha listas e objetos em mais de 64 níveis.");

    m_feed->response = {200, bytes_of(R"({"version":"2.3.0","url":"https://updates.test/s.exe","signature":"c2ln"})")};
    // A refused manifest leaves the service able to run the next check.
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:updater|check", {{"timeout", 15000}})))
        << "the service goes on working";
}

TEST_F(ServiceCommandsTest, AFailureInBackgroundWorkIsTheCallsRejection) {
    const struct {
        const char* name;
        std::function<void()> throws;
        const char* message;
    } cases[] = {
        {"no memory left", [] { throw std::bad_alloc{}; }, "Não há memória suficiente para concluir a operação."},
        {"an unexpected error", [] { throw std::runtime_error{"quebrou"}; }, "Falha interna: quebrou"},
    };
    for (const auto& entry : cases) {
        // The feed throws from inside the background work of the check.
        m_feed->throws = entry.throws;
        // Out of memory and any other exception each become a rejection of the call, with the
        // exception's own text after the prefix in the second case.
        EXPECT_EQ(rejection_text(call("plugin:updater|check", {{"timeout", 15000}})), entry.message) << entry.name;
    }
    // Turning the hook off lets the next check succeed again.
    m_feed->throws = nullptr;
    EXPECT_TRUE(std::holds_alternative<JsonReply>(call("plugin:updater|check", {{"timeout", 15000}})));
}

} // namespace
} // namespace brisel::webview

namespace brisel::webview {
namespace {

// The reply's JSON value, or a null value when the reply is a rejection.
nlohmann::ordered_json stored_drafts(const Reply& reply) {
    const auto* json = std::get_if<JsonReply>(&reply);
    return json != nullptr ? json->value : nlohmann::ordered_json{};
}

TEST_F(ServiceCommandsTest, DraftsAreWrittenToOwnerOnlyFilesAndReadBack) {
    // Reading before the drafts folder exists answers an empty object, not an error.
    EXPECT_EQ(stored_drafts(call("plugin:drafts|read_all")), nlohmann::ordered_json::object()) << "no folder yet";
    // A key is never a path: separators, dots and line feeds stay inside the file.
    const std::string odd_key = "brisel-pdf-leve:v1:../../fora\n/x";
    const std::string value = R"({"version":2,"annotations":{"1":[{"id":"a","type":"pen","text":"ção"}]}})";
    for (const std::string& key : {std::string{"brisel-pdf-leve:v1:abc"}, odd_key}) {
        // The draft's value goes as a binary body named "value", next to the key in the JSON
        // arguments.
        const Reply written = call("plugin:drafts|write", {{"key", key}}, std::pair{"value", bytes_of(value)});
        ASSERT_TRUE(std::holds_alternative<JsonReply>(written)) << rejection_text(written);
    }
    const auto drafts = stored_drafts(call("plugin:drafts|read_all"));
    EXPECT_EQ(drafts.size(), 2U);
    // The odd key comes back unchanged, line feed included, with its value.
    EXPECT_EQ(drafts.value(odd_key, ""), value);

    // The drafts folder is made with owner-only read, write and search permissions.
    EXPECT_EQ(fs::status(m_drafts).permissions(), fs::perms::owner_all);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator{m_drafts}) {
        ++files;
        EXPECT_EQ(entry.path().parent_path(), m_drafts);
        // Every file name has the same length, 64 characters plus ".draft", whatever the key, so
        // no part of a key reaches the path.
        EXPECT_EQ(entry.path().filename().string().size(), 64U + std::string_view{".draft"}.size());
        // Each draft file can be read and written only by its owner.
        EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(files, 2U) << "no temporary file is left";

    // Removing by the odd key takes out only that draft.
    ASSERT_TRUE(std::holds_alternative<JsonReply>(call("plugin:drafts|remove", {{"key", odd_key}})));
    EXPECT_FALSE(stored_drafts(call("plugin:drafts|read_all")).contains(odd_key));
}

TEST_F(ServiceCommandsTest, AFolderThatCannotBeMadeFailsTheDraftWrite) {
    // A file where the data folder should be: refused even to root, who ignores file modes.
    fs::create_directories(m_drafts.parent_path().parent_path());
    // m_drafts.parent_path() is the data folder; a regular file in its place makes the drafts
    // folder impossible to create.
    std::ofstream{m_drafts.parent_path()} << "no folder";
    const Reply written =
        call("plugin:drafts|write", {{"key", "brisel-pdf-leve:v1:abc"}}, std::pair{"value", bytes_of("{}")});
    EXPECT_TRUE(rejection_text(written).starts_with(messages::kDraftNotWritten)) << rejection_text(written);
    // A write with no key is rejected for its arguments.
    EXPECT_TRUE(rejection_text(call("plugin:drafts|write", {{"value", {1}}})).starts_with("Argumentos inválidos"));
}

TEST_F(ServiceCommandsTest, ADraftThatCrossesInPartsIsWrittenWholeOrNotAtAll) {
    const std::string key = "brisel-pdf-leve:v1:doc";
    // Sends one part starting at byte offset of the draft being built.
    const auto part = [&](std::uint64_t offset, std::string_view text) {
        return call("plugin:drafts|write_part", {{"key", key}, {"offset", offset}}, std::pair{"value", bytes_of(text)});
    };
    // Sends the final piece; "parts" is the number of bytes the earlier parts should hold.
    const auto last = [&](nlohmann::json parts, std::string_view text) {
        return call("plugin:drafts|write", {{"key", key}, {"parts", std::move(parts)}},
                    std::pair{"value", bytes_of(text)});
    };
    // "(none)" stands for a key with no stored draft.
    const auto stored = [&] { return stored_drafts(call("plugin:drafts|read_all")).value(key, std::string{"(none)"}); };

    ASSERT_TRUE(std::holds_alternative<JsonReply>(part(0, "{\"ver")));
    ASSERT_TRUE(std::holds_alternative<JsonReply>(part(5, "sion\":")));
    // 5 bytes at offset 0 and 6 at offset 5 make 11, so the last piece counts 11 and the result is
    // the two parts and "2}".
    ASSERT_TRUE(std::holds_alternative<JsonReply>(last(11, "2}")));
    EXPECT_EQ(stored(), R"({"version":2})");

    // A write whose parts went missing or came out of order stores nothing, and its parts are dropped.
    const struct {
        const char* name;
        std::function<Reply()> write;
    } broken[] = {
        {"a part out of order", [&] { return part(3, "x"); }},
        {"fewer parts than the write counts",
         [&] {
             EXPECT_TRUE(std::holds_alternative<JsonReply>(part(0, "{}")));
             // Two bytes were sent but the write counts five.
             return last(5, "");
         }},
        {"parts the write does not count",
         [&] {
             EXPECT_TRUE(std::holds_alternative<JsonReply>(part(0, "{}")));
             // Two bytes were sent but the write counts none.
             return last(0, "{}");
         }},
        {"a count that is no byte count", [&] { return last(-2, "{}"); }},
    };
    for (const auto& entry : broken) {
        EXPECT_TRUE(rejection_text(entry.write()).starts_with("Argumentos inválidos")) << entry.name;
        // Every broken write leaves the earlier value in place.
        EXPECT_EQ(stored(), R"({"version":2})") << entry.name;
        // A follow-up that counts one pending byte is refused, so the broken write's parts are
        // gone.
        EXPECT_TRUE(rejection_text(last(1, "x")).starts_with("Argumentos inválidos"))
            << entry.name << ": parts dropped";
    }

    // A part at offset 0 starts afresh; a removal drops the parts of a write that never ended.
    ASSERT_TRUE(std::holds_alternative<JsonReply>(part(0, "velho")));
    // The second part at offset 0 drops the pending "velho", so the result is "{}".
    ASSERT_TRUE(std::holds_alternative<JsonReply>(part(0, "{")));
    ASSERT_TRUE(std::holds_alternative<JsonReply>(last(1, "}")));
    EXPECT_EQ(stored(), "{}");
    ASSERT_TRUE(std::holds_alternative<JsonReply>(part(0, "{")));
    // Removing the key also drops the pending "{", so the last piece afterwards has nothing to
    // join.
    ASSERT_TRUE(std::holds_alternative<JsonReply>(call("plugin:drafts|remove", {{"key", key}})));
    EXPECT_EQ(stored(), "(none)");
    EXPECT_TRUE(rejection_text(last(1, "}")).starts_with("Argumentos inválidos"));
}

TEST_F(ServiceCommandsTest, AnEarlierDraftWriteNeverReplacesALaterOne) {
    DraftFiles files{m_drafts};
    const std::string key = "brisel-pdf-leve:v1:doc";
    // Sequence numbers come from the same DraftFiles, so earlier is smaller than later.
    const std::uint64_t earlier = files.next_sequence();
    const std::uint64_t later = files.next_sequence();
    ASSERT_TRUE(files.store(key, Bytes{'2'}, later).ok());
    // The slow earlier write finishes last: the later value stands.
    ASSERT_TRUE(files.store(key, Bytes{'1'}, earlier).ok());
    auto drafts = files.read_all();
    ASSERT_TRUE(drafts.ok());
    ASSERT_EQ(drafts.value().size(), 1U);
    EXPECT_EQ(drafts.value()[0].value, Bytes{'2'});
    // Nor does an earlier removal.
    ASSERT_TRUE(files.store(key, std::nullopt, earlier).ok());
    EXPECT_EQ(files.read_all().value().size(), 1U);
}

/// The temporary files of draft writes in `folder`.
std::vector<fs::path> draft_temporaries(const fs::path& folder) {
    // With an error_code a missing folder gives an empty list instead of an exception.
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it{folder, error}, end; !error && it != end; it.increment(error)) {
        // Temporary files of draft writes start with ".writing-".
        if (it->path().filename().string().starts_with(".writing-")) {
            found.push_back(it->path());
        }
    }
    return found;
}

TEST_F(ServiceCommandsTest, ReadingTheDraftsLeavesAWriteInFlightToFinish) {
    // A reading by another page or program sharing the folder, while a large write is still being filled.
    DraftFiles writer{m_drafts};
    const DraftFiles reader{m_drafts};
    // 32 MiB of one byte value.
    const Bytes value(std::size_t{32} * 1024 * 1024, '7');
    bool seen_in_flight = false;
    // The write is large enough to be caught in flight; a machine that finishes it first tries again.
    for (int attempt = 0; attempt < 5 && !seen_in_flight; ++attempt) {
        const std::string key = "brisel-pdf-leve:v1:grande-" + std::to_string(attempt);
        // Distinct keys per attempt keep the checks of one attempt from seeing another's draft.
        std::atomic<bool> done{false};
        Status written;
        std::thread write{[&] {
            written = writer.store(key, value, writer.next_sequence());
            done = true;
        }};
        // Spins until the write's temporary file appears or the write ends.
        while (!done && draft_temporaries(m_drafts).empty()) {
            std::this_thread::yield();
        }
        // A temporary file seen while the write still runs means the read below overlaps the
        // write.
        if (!done) {
            seen_in_flight = true;
            const auto drafts = reader.read_all();
            // Reading during the write must succeed and must not break the write.
            EXPECT_TRUE(drafts.ok());
        }
        write.join();
        // written is read only after join, once the writing thread has set it.
        ASSERT_TRUE(written.ok()) << written.error();
        const auto drafts = reader.read_all();
        ASSERT_TRUE(drafts.ok());
        const auto stored = std::ranges::find(drafts.value(), key, &StoredDraft::key);
        ASSERT_NE(stored, drafts.value().end());
        // The value read back after the write is whole, not cut at the point the concurrent read
        // happened.
        EXPECT_TRUE(stored->value == value) << "the draft read back whole";
    }
    EXPECT_TRUE(seen_in_flight) << "no reading happened while the write was in flight";
    // The finished writes leave no temporary file.
    EXPECT_TRUE(draft_temporaries(m_drafts).empty());
}

TEST_F(ServiceCommandsTest, ReadingTheDraftsRemovesOnlyTemporaryFilesThatNoWriteHolds) {
    fs::create_directories(m_drafts);
    // One left by a write whose program died (its lock went with it), one of a write still running.
    const fs::path abandoned = m_drafts / ".writing-999999-1-abandonado.draft";
    const fs::path held = m_drafts / ".writing-999999-2-em-curso.draft";
    std::ofstream{abandoned} << "\"k\"\nmeio";
    std::ofstream{held} << "\"k\"\nmeio";
    // O_CLOEXEC keeps the descriptor, and so the lock, out of any child process.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The exclusive lock marks the file as held by a running write.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    DraftFiles files{m_drafts};
    // Reading removes the unlocked temporary file and keeps the locked one.
    ASSERT_TRUE(files.read_all().ok());
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(held));

    ::close(holder);
    // With the descriptor closed the lock is gone, so the next read removes that file too.
    ASSERT_TRUE(files.read_all().ok());
    EXPECT_FALSE(fs::exists(held)) << "removed once its write is gone";
}

} // namespace
} // namespace brisel::webview
