// The command router without a toolkit: the order of its checks, and that every call is answered once.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webview/command_router.hpp"

namespace brisel::webview {
namespace {

/// What the program's handler does with a command it receives.
enum class ProgramDoes { Answers, DoesNotKnow, KeepsTheChannel, ForgetsToAnswer, AnswersTwice, Throws };

/// A router over the compiled permission table whose handlers record what reached them.
class RouterFixture {
public:
    // Builds a router over the compiled permission table with two handlers. The service handler
    // always answers "service". The program handler's behaviour is chosen by `program`. Both
    // handlers log the command into `m_reached`, so a test sees whether a check stopped the call
    // before any handler ran.
    explicit RouterFixture(ProgramDoes program = ProgramDoes::Answers)
        : m_router{PermissionAuthority{compiled_permission_table()},
                   [this](Invocation invocation, ReplyChannel reply) {
                       m_reached.push_back("service " + invocation.command);
                       reply.send(JsonReply{"service"});
                   },
                   [this, program](Invocation invocation, ReplyChannel& reply) {
                       m_reached.push_back("program " + invocation.command);
                       switch (program) {
                       case ProgramDoes::Answers:
                           reply.send(JsonReply{"program"});
                           break;
                       case ProgramDoes::DoesNotKnow:
                           // Returning false without answering leaves the reply to the router,
                           // which sends its unknown-command rejection, as the "nobody knows" case
                           // expects.
                           return false;
                       case ProgramDoes::KeepsTheChannel:
                           // Moving the channel into `m_kept` leaves the call open after the
                           // handler returns. The page gets no reply until the kept channel is
                           // dropped.
                           m_kept.emplace(std::move(reply));
                           break;
                       case ProgramDoes::ForgetsToAnswer:
                           // Returning true without answering: the channel is dropped unanswered,
                           // and the page gets the "did not respond" rejection.
                           break;
                       case ProgramDoes::AnswersTwice:
                           reply.send(JsonReply{"first"});
                           // The second send is dropped, so the page sees only "first".
                           reply.send(JsonReply{"second"});
                           break;
                       case ProgramDoes::Throws:
                           // The throw must not escape `route`. The page gets the internal-failure
                           // rejection instead.
                           throw std::runtime_error{"disk on fire"};
                       }
                       return true;
                   }} {}

    /// Routes one call and returns every reply the page received for it.
    std::vector<Reply> call(std::string command, std::string window = "main", PageOrigin origin = PageOrigin::Local) {
        // Cleared per call so the result holds only this call's replies. Replies that arrive
        // later, from a kept channel, still land here.
        m_received.clear();
        // The channel carries the command name for its "did not respond" rejection. It pushes each
        // delivered reply into `m_received`.
        ReplyChannel reply{command, [this](Reply answer) { m_received.push_back(std::move(answer)); }};
        m_router.route(Invocation{.command = std::move(command),
                                  .args = nlohmann::json::object(),
                                  .binary_arg = std::nullopt,
                                  .window_label = std::move(window)},
                       origin, std::move(reply));
        // Returned by copy, so a reply sent later through a kept channel shows up only in
        // `m_received`, not in this result.
        return m_received;
    }

    CommandRouter m_router;
    // The handler log in arrival order, as "service X" or "program X". Empty means a check refused
    // the call before any handler.
    std::vector<std::string> m_reached;
    std::vector<Reply> m_received;
    // Holds a channel the `KeepsTheChannel` handler took, so the test decides when it is dropped.
    std::optional<ReplyChannel> m_kept;
};

// Flattens a reply to text for comparisons. Byte replies become "bytes" and rejections get a
// "rejected: " prefix. Any other reply must hold a JSON string, or `get<std::string>` throws.
std::string text_of(const Reply& reply) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, BytesReply>) {
                return "bytes";
            } else {
                return (std::is_same_v<T, Rejection> ? "rejected: " : "") + value.value.template get<std::string>();
            }
        },
        reply);
}

TEST(CommandRouter, ChecksEachCallInOrderAndAnswersItOnce) {
    struct Case {
        const char* name;
        bool accepting;
        std::string command;
        std::string window;
        PageOrigin origin;
        ProgramDoes program;
        std::string answer;
        std::vector<std::string> reached;
    };
    // The same rejection for any call before `accept_calls`, service and program commands alike.
    const std::string early = "rejected: Chamada recusada: o programa ainda não terminou de iniciar.";
    // Every refused case expects an empty `reached`, so the setup, origin and service-grant checks
    // all answer before any handler runs. An unknown program command is found only after the
    // program handler has seen it and declined it.
    const std::vector<Case> cases{
        {"a service command before setup",
         false,
         "plugin:window|title",
         "main",
         PageOrigin::Local,
         ProgramDoes::Answers,
         early,
         {}},
        {"a program command before setup",
         false,
         "take_pending_pdf",
         "main",
         PageOrigin::Local,
         ProgramDoes::Answers,
         early,
         {}},
        {"a page from outside, before anything else",
         true,
         "take_pending_pdf",
         "main",
         PageOrigin::Remote,
         ProgramDoes::Answers,
         "rejected: Chamada recusada: páginas de fora do programa não podem chamar comandos.",
         {}},
        {"a service command granted to another window",
         true,
         "plugin:window|title",
         "other",
         PageOrigin::Local,
         ProgramDoes::Answers,
         "rejected: Chamada recusada: o comando plugin:window|title não foi concedido a esta janela.",
         {}},
        {"a service command granted to no window",
         true,
         "plugin:shell|execute",
         "main",
         PageOrigin::Local,
         ProgramDoes::Answers,
         "rejected: Chamada recusada: o comando plugin:shell|execute não foi concedido a esta janela.",
         {}},
        {"a granted service command",
         true,
         "plugin:window|title",
         "main",
         PageOrigin::Local,
         ProgramDoes::Answers,
         "service",
         {"service plugin:window|title"}},
        {"a program command",
         true,
         "take_pending_pdf",
         "main",
         PageOrigin::Local,
         ProgramDoes::Answers,
         "program",
         {"program take_pending_pdf"}},
        {"a command nobody knows",
         true,
         "delete_everything",
         "main",
         PageOrigin::Local,
         ProgramDoes::DoesNotKnow,
         "rejected: Comando desconhecido: delete_everything.",
         {"program delete_everything"}},
        {"a handler that never answers",
         true,
         "take_pending_pdf",
         "main",
         PageOrigin::Local,
         ProgramDoes::ForgetsToAnswer,
         "rejected: O comando take_pending_pdf não respondeu.",
         {"program take_pending_pdf"}},
        {"a handler that answers twice",
         true,
         "take_pending_pdf",
         "main",
         PageOrigin::Local,
         ProgramDoes::AnswersTwice,
         "first",
         {"program take_pending_pdf"}},
        {"a handler that throws",
         true,
         "take_pending_pdf",
         "main",
         PageOrigin::Local,
         ProgramDoes::Throws,
         "rejected: Falha interna ao executar o comando take_pending_pdf.",
         {"program take_pending_pdf"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A fresh fixture per case, so neither the handler behaviour nor the log carries over
        // between cases.
        RouterFixture fixture{entry.program};
        // Without `accept_calls` the router is still starting and rejects every call.
        if (entry.accepting) {
            fixture.m_router.accept_calls();
        }
        const std::vector<Reply> received = fixture.call(entry.command, entry.window, entry.origin);
        // Exactly one reply every time. None is lost for a silent or throwing handler, and none is
        // added for a double answer.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(text_of(received[0]), entry.answer);
        // The handler log shows how far the call got, not only what the page was told.
        EXPECT_EQ(fixture.m_reached, entry.reached);
    }
}

TEST(CommandRouter, AChannelKeptForLaterIsRejectedWhenDroppedUnanswered) {
    RouterFixture fixture{ProgramDoes::KeepsTheChannel};
    fixture.m_router.accept_calls();
    EXPECT_TRUE(fixture.call("read_pending_pdf").empty()) << "the handler still owes the answer";
    ASSERT_TRUE(fixture.m_kept);
    // Dropping the kept, unanswered channel sends its rejection through the callback into
    // `m_received`, after `call` has already returned.
    fixture.m_kept.reset();
    ASSERT_EQ(fixture.m_received.size(), 1u);
    EXPECT_EQ(text_of(fixture.m_received[0]), "rejected: O comando read_pending_pdf não respondeu.");
}

TEST(ReplyChannel, AnswersOnceAndAMovedChannelOwesNothing) {
    std::vector<std::string> sent;
    {
        ReplyChannel first{"a", [&](Reply reply) { sent.push_back(text_of(reply)); }};
        ReplyChannel second{"b", [&](Reply reply) { sent.push_back(text_of(reply)); }};
        // Replacing an unanswered channel rejects its call; the moved-from one owes nothing.
        second = std::move(first);
        // The moved-in channel carries the first channel's still-unanswered call.
        EXPECT_FALSE(second.answered());
        second.send(JsonReply{"done"});
        // Only the first send goes out, so "late" never reaches the callback.
        second.send(Rejection{"late"});
        EXPECT_TRUE(second.answered());
    }
    // The rejection for "b" is sent during the assignment, when its call is replaced. The emptied
    // first channel sends nothing at scope end, so only "done" follows.
    EXPECT_EQ(sent, (std::vector<std::string>{"rejected: O comando b não respondeu.", "done"}));
}

// Before a call's body is read, the router says whether the call is let through and how much its body may
// carry: the same refusals as for a whole call, so a page cannot make the shell read a body it refuses.
TEST(CommandRouter, AdmitsACallBeforeItsBodyWithTheCommandsOwnLimit) {
    // The fourth handler gives each program command's body limit. A command it returns nothing for
    // is unknown, and `admit` refuses it before any body is read.
    CommandRouter router{PermissionAuthority{compiled_permission_table()}, [](Invocation, ReplyChannel) {},
                         [](Invocation, ReplyChannel&) { return true; },
                         [](std::string_view command) -> std::optional<std::size_t> {
                             if (command == "take_pending_pdf") {
                                 return kJsonBodyLimit;
                             }
                             if (command == "open_pdf_for_print") {
                                 return kBytesBodyLimit;
                             }
                             return std::nullopt;
                         }};
    struct Case {
        const char* name;
        std::string command;
        std::string window;
        PageOrigin origin;
        std::variant<std::size_t, std::string> admitted; // the limit, or the refusal's text
    };
    // Service command limits come from the router itself, not the fourth handler: a file write
    // gets the bytes limit and event listening the JSON limit.
    const std::vector<Case> cases{
        {"a program command of JSON arguments", "take_pending_pdf", "main", PageOrigin::Local, kJsonBodyLimit},
        {"a program command carrying bytes", "open_pdf_for_print", "main", PageOrigin::Local, kBytesBodyLimit},
        {"a service command writing a file", "plugin:fs|write_file", "main", PageOrigin::Local, kBytesBodyLimit},
        {"a service command of JSON arguments", "plugin:event|listen", "main", PageOrigin::Local, kJsonBodyLimit},
        {"an unknown program command", "no_such_command", "main", PageOrigin::Local,
         "Comando desconhecido: no_such_command."},
        {"a page from outside", "take_pending_pdf", "main", PageOrigin::Remote,
         "Chamada recusada: páginas de fora do programa não podem chamar comandos."},
        {"a service command not granted", "plugin:fs|read_file", "main", PageOrigin::Local, std::string{"refused"}},
    };
    // Before `accept_calls`, `admit` refuses with the same starting message as `route`.
    EXPECT_EQ(std::get<Rejection>(router.admit("take_pending_pdf", "main", PageOrigin::Local)).value,
              "Chamada recusada: o programa ainda não terminou de iniciar.");
    router.accept_calls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto admitted = router.admit(c.command, c.window, c.origin);
        if (const auto* limit = std::get_if<std::size_t>(&c.admitted)) {
            ASSERT_TRUE(std::holds_alternative<std::size_t>(admitted));
            EXPECT_EQ(std::get<std::size_t>(admitted), *limit);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Rejection>(admitted));
        const auto text = std::get<Rejection>(admitted).value.get<std::string>();
        // "refused" marks a case where only the refusal prefix is checked, not the full text.
        if (std::get<std::string>(c.admitted) == "refused") {
            EXPECT_TRUE(text.starts_with("Chamada recusada: ")) << text;
        } else {
            EXPECT_EQ(text, std::get<std::string>(c.admitted));
        }
    }
}

} // namespace
} // namespace brisel::webview
