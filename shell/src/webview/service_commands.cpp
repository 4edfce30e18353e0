#include "webview/service_commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <variant>

#include "app/messages.hpp"
#include "base/bounded_json.hpp"
#include "update/updater.hpp"
#include "webview/draft_files.hpp"
#include "webview/ipc_protocol.hpp"

namespace brisel::webview {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWriteFailed = "Não foi possível gravar o arquivo.";
/// The limit of an update check when the page gives none, or one that is not a sensible limit.
constexpr std::chrono::milliseconds kDefaultCheckTimeout{30'000};
/// A longer limit than this is taken for a mistake: the page asks for 15 seconds.
constexpr std::chrono::milliseconds kLongestCheckTimeout{std::chrono::minutes{10}};
constexpr std::string_view kOutOfMemory = "Não há memória suficiente para concluir a operação.";

fs::path normalized(const fs::path& path) { return path.lexically_normal(); }

/// An argument's value, or a message naming what is wrong with it.
struct ArgumentError {
    std::string detail;
};

template <class T>
T required(const nlohmann::json& args, const char* name, const char* kind) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) {
        throw ArgumentError{std::string{"missing argument `"} + name + "`"};
    }
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        throw ArgumentError{std::string{"argument `"} + name + "` must be " + kind};
    }
}

/// A resource id: a whole number within 32 bits. A negative, fractional or larger number is refused rather
/// than wrapped onto another resource.
std::uint32_t resource_id(const nlohmann::json& args) {
    const auto it = args.find("rid");
    if (it == args.end() || it->is_null()) {
        throw ArgumentError{"missing argument `rid`"};
    }
    const auto value = non_negative_integer(*it);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
        throw ArgumentError{"argument `rid` must be a resource id"};
    }
    return static_cast<std::uint32_t>(*value);
}

/// The update check's time limit in milliseconds: a number, as the page gives it; none, zero, a negative or
/// an absurd limit takes the default, so that a check always ends.
std::chrono::milliseconds check_timeout(const nlohmann::json& args) {
    const auto it = args.find("timeout");
    if (it == args.end() || it->is_null()) {
        return kDefaultCheckTimeout;
    }
    if (!it->is_number()) {
        throw ArgumentError{"argument `timeout` must be a number of milliseconds"};
    }
    const double milliseconds = it->get<double>();
    if (!(milliseconds >= 1) || milliseconds > static_cast<double>(kLongestCheckTimeout.count())) {
        return kDefaultCheckTimeout;
    }
    return std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)};
}

template <class T>
std::optional<T> optional_arg(const nlohmann::json& args, const char* name, const char* kind) {
    if (!args.contains(name) || args.at(name).is_null()) {
        return std::nullopt;
    }
    return required<T>(args, name, kind);
}

/// A byte-array argument: the raw body when it crossed that way, else a JSON array of 0..255.
Bytes byte_argument(Invocation& invocation, const char* name) {
    if (invocation.binary_arg && invocation.binary_arg->first == name) {
        return std::move(invocation.binary_arg->second);
    }
    const auto it = invocation.args.find(name);
    if (it == invocation.args.end() || !it->is_array()) {
        throw ArgumentError{std::string{"argument `"} + name + "` must be a byte array"};
    }
    Bytes bytes;
    bytes.reserve(it->size());
    for (const auto& value : *it) {
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 255) {
            throw ArgumentError{std::string{"argument `"} + name + "` must be a byte array"};
        }
        bytes.push_back(static_cast<std::uint8_t>(value.get<std::int64_t>()));
    }
    return bytes;
}

/// Replaces the whole content of `path` with `bytes`: written beside it first and renamed over it, so a
/// failed write never leaves the user's file cut short.
std::optional<std::string> replace_file(const fs::path& path, const Bytes& bytes) {
    static std::atomic<unsigned> counter{0};
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".brisel-" +
                                                     std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return reason;
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return reason;
    }
    return std::nullopt;
}

/// A file the page opened for writing; closed with its resource.
class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd{fd} {}
    OpenFile(OpenFile&& other) noexcept : m_fd{std::exchange(other.m_fd, -1)} {}
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

struct UpdateResource {
    update::UpdateOffer offer;
    std::shared_ptr<const update::Bytes> verified_download;
};

/// Runs background work so that nothing escapes the worker thread: a thrown error, running out of memory
/// among them, becomes the page's rejection and the program goes on.
Reply guarded(const std::function<Reply()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Rejection{std::string{kOutOfMemory}};
    } catch (const std::exception& error) {
        return Rejection{std::string{"Falha interna: "} + error.what()};
    } catch (...) {
        return Rejection{"Falha interna."};
    }
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

void WritablePaths::allow(const fs::path& path) { m_paths.insert(normalized(path)); }

bool WritablePaths::allows(const fs::path& path) const {
    return path.is_absolute() && m_paths.contains(normalized(path));
}

/// What the service commands keep between calls; shared with their background work, which checks that it
/// is still alive before it touches it.
struct ServiceState {
    ServiceState(std::shared_ptr<const update::Updater> shared_updater, fs::path draft_folder)
        : updater{std::move(shared_updater)}, drafts{std::make_shared<DraftFiles>(std::move(draft_folder))} {}

    std::shared_ptr<const update::Updater> updater;
    /// Shared with the background writes, which may outlive the commands.
    std::shared_ptr<DraftFiles> drafts;
    WritablePaths writable;
    std::map<std::uint32_t, std::variant<OpenFile, UpdateResource>> resources;
    std::uint32_t next_resource{1};
    std::uint32_t next_listener{1};

    std::uint32_t add_resource(std::variant<OpenFile, UpdateResource> resource) {
        const std::uint32_t rid = next_resource++;
        resources.emplace(rid, std::move(resource));
        return rid;
    }

    template <class T>
    T* resource(std::uint32_t rid) {
        const auto it = resources.find(rid);
        return it == resources.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

ServiceCommands::ServiceCommands(PlatformServices& platform, std::shared_ptr<const update::Updater> updater,
                                 fs::path draft_folder)
    : m_platform{platform}, m_state{std::make_shared<ServiceState>(std::move(updater), std::move(draft_folder))} {}

ServiceCommands::~ServiceCommands() = default;

namespace {

using SharedReply = std::shared_ptr<ReplyChannel>;

/// One granted service command as its handler sees it.
struct ServiceCall {
    Invocation& invocation;
    const SharedReply& reply;
    PlatformServices& platform;
    const std::shared_ptr<ServiceState>& state;

    [[nodiscard]] nlohmann::json& args() const { return invocation.args; }

    /// Runs `work` in the background and sends its reply from the main thread.
    void in_background(std::function<Reply()> work) const {
        platform.run_in_background([platform = &platform, reply = reply, work = std::move(work)]() {
            auto answer = std::make_shared<Reply>(guarded(work));
            platform->run_on_main_thread([reply, answer] { reply->send(std::move(*answer)); });
        });
    }
};

void listen(const ServiceCall& call) {
    static_cast<void>(required<std::string>(call.args(), "event", "a string"));
    call.reply->send(JsonReply{call.state->next_listener++});
}

void unlisten(const ServiceCall& call) {
    static_cast<void>(required<std::string>(call.args(), "event", "a string"));
    call.reply->send(JsonReply{nullptr});
}

void emit_event(const ServiceCall& call) {
    auto& args = call.args();
    const auto event = required<std::string>(args, "event", "a string");
    call.platform.emit(event, args.contains("payload") ? nlohmann::ordered_json::parse(args["payload"].dump())
                                                       : nlohmann::ordered_json(nullptr));
    call.reply->send(JsonReply{nullptr});
}

void emit_event_to(const ServiceCall& call) {
    static_cast<void>(required<std::string>(call.args(), "target", "a string"));
    emit_event(call);
}

void window_title(const ServiceCall& call) {
    const auto title = call.platform.window_title(call.invocation.window_label);
    call.reply->send(title ? Reply{JsonReply{*title}} : Reply{Rejection{"A janela não existe mais."}});
}

void close_window(const ServiceCall& call) {
    call.reply->send(JsonReply{nullptr});
    call.platform.request_window_close(call.invocation.window_label);
}

void destroy_window(const ServiceCall& call) {
    call.reply->send(JsonReply{nullptr});
    call.platform.destroy_window(call.invocation.window_label);
}

void save_dialog(const ServiceCall& call) {
    auto& args = call.args();
    SaveDialogOptions options{.title = optional_arg<std::string>(args, "title", "a string").value_or(""),
                              .default_path = optional_arg<std::string>(args, "defaultPath", "a string"),
                              .filters = {}};
    for (const auto& filter :
         optional_arg<nlohmann::json>(args, "filters", "a list").value_or(nlohmann::json::array())) {
        options.filters.push_back({required<std::string>(filter, "name", "a string"),
                                   required<std::vector<std::string>>(filter, "extensions", "a list of strings")});
    }
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.show_save_dialog(call.invocation.window_label, std::move(options),
                                   [weak_state, reply = call.reply](std::optional<fs::path> chosen) {
                                       const auto alive = weak_state.lock();
                                       if (!chosen || !alive) {
                                           reply->send(JsonReply{nullptr});
                                           return;
                                       }
                                       alive->writable.allow(*chosen);
                                       reply->send(JsonReply{chosen->string()});
                                   });
}

Rejection not_chosen_by_user(const fs::path& path) {
    return errors::refused("o caminho " + path.string() + " não foi escolhido pelo usuário nesta execução.");
}

void write_file(const ServiceCall& call) {
    const fs::path path = normalized(required<std::string>(call.args(), "path", "a string"));
    Bytes data = byte_argument(call.invocation, "data");
    if (!call.state->writable.allows(path)) {
        call.reply->send(not_chosen_by_user(path));
        return;
    }
    call.in_background([path, data = std::move(data)]() -> Reply {
        if (const auto failure = replace_file(path, data)) {
            return Rejection{std::string{kWriteFailed} + " (" + *failure + ")"};
        }
        return JsonReply{nullptr};
    });
}

void open_file(const ServiceCall& call) {
    const fs::path path = normalized(required<std::string>(call.args(), "path", "a string"));
    const auto options =
        optional_arg<nlohmann::json>(call.args(), "options", "an object").value_or(nlohmann::json::object());
    const auto flag = [&](const char* name) { return optional_arg<bool>(options, name, "a boolean").value_or(false); };
    if (!flag("write") && !flag("append")) {
        call.reply->send(errors::refused("somente a escrita em arquivos foi concedida."));
        return;
    }
    if (flag("read") || !call.state->writable.allows(path)) {
        call.reply->send(not_chosen_by_user(path));
        return;
    }
    int mode = O_WRONLY | O_CLOEXEC;
    mode |= flag("append") ? O_APPEND : 0;
    mode |= flag("truncate") ? O_TRUNC : 0;
    mode |= flag("createNew") ? O_CREAT | O_EXCL : flag("create") ? O_CREAT : 0;
    const int fd = ::open(path.c_str(), mode, 0666);
    if (fd < 0) {
        call.reply->send(Rejection{std::string{kWriteFailed} + " (" + std::strerror(errno) + ")"});
        return;
    }
    call.reply->send(JsonReply{call.state->add_resource(OpenFile{fd})});
}

void write_open_file(const ServiceCall& call) {
    const auto rid = resource_id(call.args());
    const Bytes data = byte_argument(call.invocation, "data");
    OpenFile* file = call.state->resource<OpenFile>(rid);
    if (file == nullptr) {
        call.reply->send(Rejection{"O arquivo aberto não existe mais."});
        return;
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(file->fd(), data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            call.reply->send(Rejection{std::string{kWriteFailed} + " (" + std::strerror(errno) + ")"});
            return;
        }
        written += static_cast<std::size_t>(count);
    }
    call.reply->send(JsonReply{written});
}

void close_resource(const ServiceCall& call) {
    call.state->resources.erase(resource_id(call.args()));
    call.reply->send(JsonReply{nullptr});
}

void restart(const ServiceCall& call) {
    call.reply->send(JsonReply{nullptr});
    call.platform.restart();
}

void check_for_update(const ServiceCall& call) {
    const auto timeout = check_timeout(call.args());
    auto updater = call.state->updater;
    auto platform = &call.platform;
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.run_in_background([platform, updater, timeout, reply = call.reply, weak_state] {
        using Outcome = Result<std::optional<update::UpdateOffer>>;
        std::shared_ptr<Outcome> outcome;
        const Reply failure = guarded([&]() -> Reply {
            outcome = std::make_shared<Outcome>(updater->check(timeout));
            return JsonReply{nullptr};
        });
        if (!outcome) {
            platform->run_on_main_thread([reply, failure] { reply->send(failure); });
            return;
        }
        platform->run_on_main_thread([outcome, reply, weak_state] {
            const auto alive = weak_state.lock();
            if (!outcome->ok()) {
                reply->send(Rejection{outcome->error()});
                return;
            }
            if (!outcome->value() || !alive) {
                reply->send(JsonReply{nullptr});
                return;
            }
            const update::UpdateOffer& offer = *outcome->value();
            nlohmann::ordered_json answer;
            answer["currentVersion"] = offer.current_version.to_string();
            answer["version"] = offer.version.to_string();
            answer["date"] = optional_json(offer.date);
            answer["body"] = optional_json(offer.notes);
            answer["rawJson"] = offer.raw_manifest;
            answer["rid"] = alive->add_resource(UpdateResource{offer, nullptr});
            reply->send(JsonReply{std::move(answer)});
        });
    });
}

enum class UpdateSteps { Download, Install, DownloadAndInstall };

/// Downloads (and verifies) the offered update, installs the download kept from before, or both.
void take_update(const ServiceCall& call, UpdateSteps steps) {
    const auto rid = resource_id(call.args());
    const UpdateResource* resource = call.state->resource<UpdateResource>(rid);
    if (resource == nullptr) {
        call.reply->send(Rejection{"A atualização oferecida não existe mais."});
        return;
    }
    const bool download = steps != UpdateSteps::Install;
    const bool install = steps != UpdateSteps::Download;
    if (!download && !resource->verified_download) {
        call.reply->send(Rejection{"A atualização ainda não foi baixada."});
        return;
    }
    auto updater = call.state->updater;
    auto offer = resource->offer;
    auto verified = resource->verified_download;
    auto platform = &call.platform;
    auto reply = call.reply;
    std::weak_ptr<ServiceState> weak_state = call.state;
    call.platform.run_in_background([=] {
        auto bytes = verified;
        const Reply answer = guarded([&]() -> Reply {
            if (download) {
                auto fetched = updater->download(offer);
                if (!fetched.ok()) {
                    return Rejection{fetched.error()};
                }
                bytes = std::make_shared<const update::Bytes>(std::move(fetched.value()));
            }
            if (install) {
                // Returns only when nothing was started.
                if (const auto launched = updater->install(*bytes); !launched.ok()) {
                    return Rejection{launched.error()};
                }
            }
            return JsonReply{nullptr};
        });
        platform->run_on_main_thread([=] {
            if (const auto alive = weak_state.lock(); alive && bytes) {
                if (auto* kept = alive->resource<UpdateResource>(rid)) {
                    kept->verified_download = bytes;
                }
            }
            reply->send(answer);
        });
    });
}

/// The largest draft value the page may write, the cap of `plugin:drafts|write` bodies: a document with
/// thousands of long strokes makes tens of megabytes of JSON, and the whole draft is written at every change.
constexpr std::size_t kMaxDraftBytes = std::size_t{256} * 1024 * 1024;

void read_drafts(const ServiceCall& call) {
    call.in_background([drafts = call.state->drafts]() -> Reply {
        auto stored = drafts->read_all();
        if (!stored.ok()) {
            return Rejection{stored.error()};
        }
        nlohmann::ordered_json answer = nlohmann::ordered_json::object();
        for (const StoredDraft& draft : stored.value()) {
            answer[draft.key] = std::string{draft.value.begin(), draft.value.end()};
        }
        return JsonReply{std::move(answer)};
    });
}

/// Writes or removes one draft off the main thread; its number is taken here, in the order of the calls.
void store_draft(const ServiceCall& call, std::optional<Bytes> value) {
    auto key = required<std::string>(call.args(), "key", "a string");
    const std::uint64_t sequence = call.state->drafts->next_sequence();
    call.in_background(
        [drafts = call.state->drafts, key = std::move(key), value = std::move(value), sequence]() -> Reply {
            if (const Status stored = drafts->store(key, value, sequence); !stored.ok()) {
                return Rejection{stored.error()};
            }
            return JsonReply{nullptr};
        });
}

void write_draft(const ServiceCall& call) { store_draft(call, byte_argument(call.invocation, "value")); }

void remove_draft(const ServiceCall& call) { store_draft(call, std::nullopt); }

void download_update(const ServiceCall& call) { take_update(call, UpdateSteps::Download); }
void install_update(const ServiceCall& call) { take_update(call, UpdateSteps::Install); }
void download_and_install_update(const ServiceCall& call) { take_update(call, UpdateSteps::DownloadAndInstall); }

struct ServiceHandler {
    std::string_view command;
    void (*run)(const ServiceCall& call);
    /// The most its call's body may carry.
    std::size_t body_limit{kJsonBodyLimit};
};

/// Every service command this program answers, by its full name.
constexpr std::array kServiceHandlers{
    ServiceHandler{"plugin:event|listen", listen},
    ServiceHandler{"plugin:event|unlisten", unlisten},
    ServiceHandler{"plugin:event|emit", emit_event},
    ServiceHandler{"plugin:event|emit_to", emit_event_to},
    ServiceHandler{"plugin:window|title", window_title},
    ServiceHandler{"plugin:window|close", close_window},
    ServiceHandler{"plugin:window|destroy", destroy_window},
    ServiceHandler{"plugin:dialog|save", save_dialog},
    ServiceHandler{"plugin:fs|write_file", write_file, kBytesBodyLimit},
    ServiceHandler{"plugin:fs|open", open_file},
    ServiceHandler{"plugin:fs|write", write_open_file, kBytesBodyLimit},
    ServiceHandler{"plugin:resources|close", close_resource},
    ServiceHandler{"plugin:process|restart", restart},
    ServiceHandler{"plugin:updater|check", check_for_update},
    ServiceHandler{"plugin:updater|download", download_update},
    ServiceHandler{"plugin:updater|install", install_update},
    ServiceHandler{"plugin:updater|download_and_install", download_and_install_update},
    ServiceHandler{"plugin:drafts|read_all", read_drafts},
    ServiceHandler{"plugin:drafts|write", write_draft, kMaxDraftBytes},
    ServiceHandler{"plugin:drafts|remove", remove_draft},
};

} // namespace

std::optional<std::size_t> service_command_body_limit(std::string_view command) {
    const auto handler = std::ranges::find(kServiceHandlers, command, &ServiceHandler::command);
    if (handler == kServiceHandlers.end()) {
        return std::nullopt;
    }
    return handler->body_limit;
}

void ServiceCommands::dispatch(Invocation invocation, ReplyChannel reply_channel) {
    const auto reply = std::make_shared<ReplyChannel>(std::move(reply_channel));
    const std::string command = invocation.command;
    const auto handler = std::ranges::find(kServiceHandlers, command, &ServiceHandler::command);
    if (handler == kServiceHandlers.end()) {
        reply->send(errors::unknown_command(command));
        return;
    }
    try {
        handler->run(ServiceCall{.invocation = invocation, .reply = reply, .platform = m_platform, .state = m_state});
    } catch (const ArgumentError& error) {
        reply->send(errors::invalid_arguments(command, error.detail));
    } catch (const std::bad_alloc&) {
        reply->send(Rejection{std::string{kOutOfMemory}});
    } catch (const std::exception& error) {
        // No worker thread could be started, for one.
        reply->send(Rejection{"Falha interna ao executar o comando " + command + ": " + error.what()});
    }
}

} // namespace brisel::webview
