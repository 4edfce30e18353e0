#pragma once
// Every text the shell's logic shows or logs, in one place.

#include <string_view>

namespace brisel::app::messages {

// Intake refusals, in check order.
inline constexpr std::string_view NOT_A_PDF = "O arquivo solicitado não é um PDF.";
inline constexpr std::string_view PDF_NOT_FOUND = "O arquivo PDF não foi encontrado.";
inline constexpr std::string_view PDF_NOT_VERIFIABLE = "Não foi possível verificar o arquivo PDF.";
inline constexpr std::string_view NOT_A_FILE = "O caminho solicitado não corresponde a um arquivo.";
inline constexpr std::string_view PDF_TOO_LARGE = "O PDF excede o limite de 512 MB.";
inline constexpr std::string_view INVALID_PDF_NAME = "O nome do arquivo PDF é inválido.";
inline constexpr std::string_view QUEUE_ACCESS_FAILED = "O acesso à fila de documentos falhou.";
inline constexpr std::string_view NOTIFY_FAILED = "Não foi possível notificar a abertura do PDF.";

// Intake warnings: a prefix followed by the refusal.
inline constexpr std::string_view STARTUP_PDF_REFUSED = "PDF inicial recusado: ";
inline constexpr std::string_view LATER_PDF_REFUSED = "Solicitação de abertura recusada: ";

// Page commands.
inline constexpr std::string_view REQUEST_EXPIRED = "A solicitação de abertura expirou.";
inline constexpr std::string_view PDF_NOT_READABLE = "Não foi possível ler o arquivo PDF.";
inline constexpr std::string_view NOTHING_TO_PRINT = "Nenhum conteúdo foi enviado para impressão.";
inline constexpr std::string_view PRINT_PREPARE_FAILED = "Não foi possível preparar o PDF para impressão.";
// A warning: a prefix followed by what was left.
inline constexpr std::string_view OLD_PRINT_COPIES_KEPT = "Cópias de impressão antigas mantidas: ";
// The product's established text; it names Windows on every platform.
inline constexpr std::string_view PRINT_OPEN_FAILED = "Não foi possível abrir o brisel padrão do Windows para impressão.";

} // namespace brisel::app::messages

namespace brisel::app {

/// Log target of the intake warnings.
inline constexpr std::string_view LOG_TARGET = "brisel_pdf_lib";

/// The event that announces a later launch's PDF to the page.
inline constexpr std::string_view PDF_OPEN_REQUESTED_EVENT = "pdf-open-requested";

/// The window the intake brings forward.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

} // namespace brisel::app
