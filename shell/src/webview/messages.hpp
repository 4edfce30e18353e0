#pragma once
// Every text of the web-view framework that the page or the user sees, in one place: the framework's
// rejections, the service commands' failures, the drafts' and the run's. The program's own texts are in
// app/messages.hpp, a layer above, and the update service's in update/messages.hpp, a layer below: each
// layer reaches only its own and those beneath it.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisel::webview::messages {

// The framework's rejections of a call (see `errors` in invocation.hpp).
inline std::string unknown_command(std::string_view command) {
    return "Comando desconhecido: " + std::string{command} + ".";
}
inline std::string invalid_arguments(std::string_view command, std::string_view detail) {
    return "Argumentos inválidos para o comando " + std::string{command} + ": " + std::string{detail};
}
inline std::string refused(std::string_view why) { return "Chamada recusada: " + std::string{why}; }
inline std::string unanswered(std::string_view command) {
    return "O comando " + std::string{command} + " não respondeu.";
}
/// `limit` as the page reads it ("256 MB", "64 KB").
inline std::string body_too_large(std::string_view command, std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string size =
        limit >= kMiB ? std::to_string(limit / kMiB) + " MB" : std::to_string(limit / 1024) + " KB";
    return "O conteúdo enviado ao comando " + std::string{command} + " excede o limite de " + size + ".";
}
inline std::string internal_failure(std::string_view command) {
    return "Falha interna ao executar o comando " + std::string{command} + ".";
}

// Why a call is refused: each follows `refused`.
inline constexpr std::string_view kOutsideMainPage =
    "somente a janela principal com uma página do próprio programa pode chamar comandos.";
inline constexpr std::string_view kUnknownReply = "resposta desconhecida.";
inline constexpr std::string_view kNotStarted = "o programa ainda não terminou de iniciar.";
inline constexpr std::string_view kRemotePage = "páginas de fora do programa não podem chamar comandos.";
inline std::string command_denied(std::string_view command) {
    return "o comando " + std::string{command} + " é negado a esta janela.";
}
inline std::string command_not_granted(std::string_view command) {
    return "o comando " + std::string{command} + " não foi concedido a esta janela.";
}
inline constexpr std::string_view kOnlyWritesGranted = "somente a escrita em arquivos foi concedida.";
inline std::string not_chosen_by_user(std::string_view path) {
    return "o caminho " + std::string{path} + " não foi escolhido pelo usuário nesta execução.";
}
inline constexpr std::string_view kPostOnly = "os comandos são enviados com POST.";
inline constexpr std::string_view kBadCommandAddress = "endereço de comando inválido.";

// A call that does not read as one.
inline constexpr std::string_view kNoCommandName = "Chamada sem nome de comando.";
inline std::string arguments_too_deep(std::string_view command, std::size_t max_depth) {
    return "Os argumentos do comando " + std::string{command} + " aninham listas e objetos em mais de " +
           std::to_string(max_depth) + " níveis.";
}
inline std::string arguments_not_json(std::string_view command) {
    return "Os argumentos do comando " + std::string{command} + " não são JSON válido.";
}
inline std::string arguments_not_object(std::string_view command) {
    return "Os argumentos do comando " + std::string{command} + " devem ser um objeto JSON.";
}
inline std::string bad_binary_argument(std::string_view command) {
    return "O argumento binário do comando " + std::string{command} + " é inválido.";
}
/// Followed by the system's reason.
inline constexpr std::string_view kCallNotRead = "Não foi possível ler a chamada: ";
inline constexpr std::string_view kReplyNotHandedOver = "Não foi possível entregar a resposta do programa.";
inline constexpr std::string_view kReplyNotReceived = "Não foi possível receber a resposta do programa.";

// Service commands.
inline constexpr std::string_view kWriteFailed = "Não foi possível gravar o arquivo.";
inline constexpr std::string_view kOpenFileGone = "O arquivo aberto não existe mais.";
inline constexpr std::string_view kWindowGone = "A janela não existe mais.";
inline constexpr std::string_view kUpdateGone = "A atualização oferecida não existe mais.";
inline constexpr std::string_view kUpdateNotDownloaded = "A atualização ainda não foi baixada.";
inline constexpr std::string_view kOutOfMemory = "Não há memória suficiente para concluir a operação.";
/// Followed by ": " and the cause, or by "." when there is none to tell.
inline constexpr std::string_view kInternalFailure = "Falha interna";

// Drafts of the page's marks, kept in files of their own (the page shows its own notice; these go with the
// failure to its console).
inline constexpr std::string_view kDraftNotWritten = "Não foi possível gravar o rascunho das anotações.";
inline constexpr std::string_view kDraftsNotRead = "Não foi possível ler os rascunhos das anotações.";

// A page whose process kept ending is not started again: the window says so in place of the page.
inline constexpr std::string_view kPageNotRestarted = "A página do Brisel PDF parou várias vezes seguidas e não foi "
                                                      "reiniciada. Feche e abra o programa de novo.";

// Why the event loop could not run (after "falha ao executar o Brisel PDF do Quenfor: ").
inline std::string invalid_application_id(std::string_view identifier) {
    return "identificador de aplicação inválido: " + std::string{identifier};
}
inline constexpr std::string_view kNoDisplay = "não foi possível abrir a tela (nenhum display disponível)";
inline std::string event_loop_ended(int status) {
    return "o laço de eventos terminou com o estado " + std::to_string(status);
}

} // namespace brisel::webview::messages
