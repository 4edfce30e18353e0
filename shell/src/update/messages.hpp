/*
 * Builds every user-facing Portuguese text of the update service, as inline functions and
 * string_view constants, so all callers share one wording. There are two shapes. Whole sentences,
 * capitalised and ending in a period, go into failures as they are. Lower-case fragments without a
 * final period, meant to follow kManifestInvalid, get a place ("o manifesto" or "a plataforma
 * <key>") in front of them in manifest parsing, or go into manifest_invalid, which turns one into
 * a sentence. The functions copy their string_view arguments into new strings, so the arguments
 * only need to live for the call.
 */
#pragma once
// Every text of the update service that the page or the user sees, in one place. The layers above keep
// theirs in webview/messages.hpp and app/messages.hpp.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisel::update::messages {

// HTTPS requests.
inline std::string not_https(std::string_view url) { return "O endereço " + std::string{url} + " não usa HTTPS."; }
// For a time limit that is not positive or does not fit libcurl's long.
inline std::string bad_timeout(std::string_view url) {
    return "O limite de tempo da requisição a " + std::string{url} + " é inválido.";
}
// Names no address, since the client could not start before any request.
inline constexpr std::string_view kHttpNotStarted = "Não foi possível iniciar o cliente HTTP.";
// A request header line could not be added.
inline std::string request_not_prepared(std::string_view url) {
    return "Não foi possível preparar a requisição a " + std::string{url} + ".";
}
// reason is libcurl's text for the first refused option.
inline std::string http_not_configured(std::string_view reason) {
    return "Não foi possível configurar o cliente HTTP: " + std::string{reason} + ".";
}
/// `limit` as the user reads it ("64 KB").
inline std::string response_too_large(std::string_view url, std::string_view limit) {
    // limit comes from describe_size, so it never shows a rounded figure.
    return "A resposta de " + std::string{url} + " passou do limite de " + std::string{limit} + ".";
}
inline std::string response_out_of_memory(std::string_view url) {
    return "Não há memória suficiente para receber a resposta de " + std::string{url} + ".";
}
// Gives no address; detail is libcurl's description of the timeout.
inline std::string timed_out(std::string_view detail) {
    return "O servidor de atualizações não respondeu a tempo (" + std::string{detail} + ").";
}
// Adds no period after detail, which is libcurl's own text.
inline std::string access_failed(std::string_view url, std::string_view detail) {
    return "Falha ao acessar " + std::string{url} + ": " + std::string{detail};
}
inline std::string status_not_read(std::string_view url) {
    return "Não foi possível ler o estado da resposta de " + std::string{url} + ".";
}

// The manifest: what is wrong with it, told after kManifestInvalid; `where` is "o manifesto" or
// "a plataforma <key>".
inline constexpr std::string_view kManifestWhole = "o manifesto";
// Produces the place prefix for an entry under platforms.
inline std::string platform_entry(std::string_view key) { return "a plataforma " + std::string{key}; }
inline std::string field_not_text(std::string_view name) {
    return "o campo `" + std::string{name} + "` não é um texto";
}
inline std::string not_an_object(std::string_view where) { return std::string{where} + " não é um objeto"; }
inline std::string field_missing(std::string_view name) { return "falta o campo `" + std::string{name} + "`"; }
// Takes whole megabytes; the manifest parser passes 512.
inline std::string bad_size(std::size_t max_megabytes) {
    return "o campo `size` não é um tamanho entre 1 byte e " + std::to_string(max_megabytes) + " MB";
}
// A fragment, like the other manifest texts here, not a sentence.
inline constexpr std::string_view kManifestNotObject = "o manifesto não é um objeto JSON";
inline std::string not_semantic_version(std::string_view text) {
    return "a versão \"" + std::string{text} + "\" não é uma versão semântica";
}
inline std::string not_rfc3339(std::string_view date) {
    return "a data `pub_date` \"" + std::string{date} + "\" não está no formato RFC 3339";
}
inline constexpr std::string_view kPlatformsNotObject = "o campo `platforms` não é um objeto";
// tried is the comma-separated list of platform keys searched.
inline std::string no_download_for_platform(std::string_view tried) {
    return "A atualização não oferece download para esta plataforma (procurado: " + std::string{tried} + ").";
}

// The feed.
inline std::string manifest_too_deep(std::size_t max_depth) {
    // The caller supplies the nesting limit that was exceeded.
    return "O manifesto de atualização é inválido: aninha listas e objetos em mais de " + std::to_string(max_depth) +
           " níveis.";
}
inline constexpr std::string_view kFeedNotJson = "O servidor de atualizações não respondeu com JSON.";
// why is one of the lower-case fragments above; this adds the sentence's start and final period.
inline std::string manifest_invalid(std::string_view why) {
    return "O manifesto de atualização é inválido: " + std::string{why} + ".";
}
inline constexpr std::string_view kNoValidManifest = "Não foi possível obter um manifesto de atualização válido.";

// The download, its signature and the installer.
inline std::string download_failed(long status) {
    // Carries the HTTP status of a download response the caller did not accept.
    return "O download da atualização falhou (estado HTTP " + std::to_string(status) + ").";
}
// version is the version the manifest offered.
inline std::string signature_of_other_version(std::string_view version) {
    return "A assinatura da atualização não é da versão oferecida (" + std::string{version} + "); nada foi instalado.";
}
inline constexpr std::string_view kNotAnInstaller = "O arquivo baixado não é um instalador.";
inline constexpr std::string_view kArchiveWithoutInstaller =
    "O arquivo compactado baixado não contém um instalador (.exe ou .msi).";
// The key texts cover the configured public key; the signature texts that follow cover the
// downloaded signature file.
inline constexpr std::string_view kPublicKeyInvalid = "A chave pública de atualização é inválida.";
inline constexpr std::string_view kPublicKeyNotBase64 = "A chave pública de atualização não é base64 válido.";
inline constexpr std::string_view kSignatureInvalid = "A assinatura da atualização é inválida.";
inline constexpr std::string_view kSignatureNotBase64 = "A assinatura da atualização não é base64 válido.";
inline constexpr std::string_view kSignatureOtherKey = "A assinatura da atualização foi feita com outra chave.";
inline constexpr std::string_view kSignatureMismatch = "A assinatura da atualização não confere com o arquivo baixado.";
inline constexpr std::string_view kTrustedCommentAltered =
    "O comentário confiável da assinatura da atualização foi alterado.";
// Returned by UnavailableInstallerLauncher::launch.
inline constexpr std::string_view kInstallUnavailable =
    "A instalação automática de atualizações só existe na versão para Windows; nada foi instalado.";

} // namespace brisel::update::messages
