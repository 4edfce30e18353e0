#pragma once
// Every text of the program's own logic (intake, page commands, print hand-off, start-up) that the page,
// the log or the user sees, in one place. The layers below keep theirs in webview/messages.hpp and
// update/messages.hpp, which they may reach.

#include <string>
#include <string_view>

namespace brisel::app::messages {

// Intake refusals, in check order.
inline constexpr std::string_view kNotAPdf = "O arquivo solicitado não é um PDF.";
inline constexpr std::string_view kPdfNotFound = "O arquivo PDF não foi encontrado.";
inline constexpr std::string_view kPdfNotVerifiable = "Não foi possível verificar o arquivo PDF.";
inline constexpr std::string_view kNotAFile = "O caminho solicitado não corresponde a um arquivo.";
inline constexpr std::string_view kPdfTooLarge = "O PDF excede o limite de 512 MB.";
inline constexpr std::string_view kInvalidPdfName = "O nome do arquivo PDF é inválido.";
inline constexpr std::string_view kQueueAccessFailed = "O acesso à fila de documentos falhou.";
inline constexpr std::string_view kNotifyFailed = "Não foi possível notificar a abertura do PDF.";

// Intake warnings: a prefix followed by the refusal.
inline constexpr std::string_view kStartupPdfRefused = "PDF inicial recusado: ";
inline constexpr std::string_view kLaterPdfRefused = "Solicitação de abertura recusada: ";

// Page commands.
inline constexpr std::string_view kRequestExpired = "A solicitação de abertura expirou.";
inline constexpr std::string_view kPdfNotReadable = "Não foi possível ler o arquivo PDF.";
inline constexpr std::string_view kNothingToPrint = "Nenhum conteúdo foi enviado para impressão.";
inline constexpr std::string_view kPrintPrepareFailed = "Não foi possível preparar o PDF para impressão.";
// A warning: a prefix followed by what was left.
inline constexpr std::string_view kOldPrintCopiesKept = "Cópias de impressão antigas mantidas: ";
// Why old print copies were kept (after kOldPrintCopiesKept).
inline std::string folder_not_read(std::string_view folder) {
    return "não foi possível ler a pasta " + std::string{folder};
}
inline std::string file_not_removed(std::string_view file) { return "não foi possível remover " + std::string{file}; }
// The product's established text; it names Windows on every platform.
inline constexpr std::string_view kPrintOpenFailed =
    "Não foi possível abrir o brisel padrão do Windows para impressão.";

// Start-up failures, written to standard error before the process ends.
inline constexpr std::string_view kRunFailed = "falha ao executar o Brisel PDF do Quenfor";
inline constexpr std::string_view kContextFailed = "o contexto gerado falhou durante a sua criação: ";

} // namespace brisel::app::messages

namespace brisel::app {

/// Log target of the intake warnings.
inline constexpr std::string_view kLogTarget = "brisel_pdf_lib";

/// The event that announces a later launch's PDF to the page.
inline constexpr std::string_view kPdfOpenRequestedEvent = "pdf-open-requested";

/// The window the intake brings forward.
inline constexpr std::string_view kMainWindowLabel = "main";

} // namespace brisel::app
