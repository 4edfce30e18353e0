#pragma once
// Every text of the web-view framework that the page or the user sees, in one place.

#include <string_view>

namespace brisel::webview::messages {

// Service commands.
inline constexpr std::string_view kWriteFailed = "Não foi possível gravar o arquivo.";
inline constexpr std::string_view kOpenFileGone = "O arquivo aberto não existe mais.";
inline constexpr std::string_view kWindowGone = "A janela não existe mais.";
inline constexpr std::string_view kUpdateGone = "A atualização oferecida não existe mais.";
inline constexpr std::string_view kUpdateNotDownloaded = "A atualização ainda não foi baixada.";
inline constexpr std::string_view kOutOfMemory = "Não há memória suficiente para concluir a operação.";
/// Followed by ": " and the cause, or by "." when there is none to tell.
inline constexpr std::string_view kInternalFailure = "Falha interna";

} // namespace brisel::webview::messages
