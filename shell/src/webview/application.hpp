#pragma once
// The desktop web-view framework: an application builder with managed state, services started in order,
// a setup hook and a command handler, run with the compiled application context over a platform backend.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "webview/invocation.hpp"

namespace brisel::webview {

/// Ends the process for a programming error (a second state of one type, a state asked for but never
/// registered): the message goes to standard error, the exit status is 101.
[[noreturn]] void fatal_error(std::string_view message);

/// Values registered once per type, reached from callbacks and commands.
class ManagedStates {
public:
    template <class T, class... Args>
    void emplace(Args&&... args) {
        const auto [_, inserted] =
            m_values.try_emplace(std::type_index{typeid(T)}, std::make_shared<T>(std::forward<Args>(args)...));
        if (!inserted) {
            fatal_error(std::string{"managed state registered twice: "} + typeid(T).name());
        }
    }

    template <class T>
    [[nodiscard]] T& get() const {
        const auto it = m_values.find(std::type_index{typeid(T)});
        if (it == m_values.end()) {
            fatal_error(std::string{"managed state not registered: "} + typeid(T).name());
        }
        return *static_cast<T*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

/// A window of the running application.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;
    /// Brings the window to the front when it is visible, not minimized and not already in front.
    virtual void set_focus() = 0;
    /// Closes the window at once, with no close request to the page.
    virtual void destroy() = 0;
};

/// The running application as callbacks and commands see it. Every method runs on the main thread.
class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    template <class T>
    [[nodiscard]] T& state() const {
        return states().get<T>();
    }

    [[nodiscard]] virtual const context::AppContext& context() const = 0;
    /// Sends an event with a JSON payload to every page; false when no page could be reached.
    [[nodiscard]] virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    /// The window with that label, or null.
    [[nodiscard]] virtual Window* get_window(std::string_view label) = 0;
    /// The process's argument list as the system gave it, program path first.
    [[nodiscard]] virtual std::vector<std::string> process_arguments() const = 0;
    /// Opens a file with the user's default application for its type; the path is one argument, never
    /// shell text, and the call does not wait. False when the launch could not be started.
    [[nodiscard]] virtual bool open_with_default_application(const std::filesystem::path& file) = 0;
    [[nodiscard]] virtual std::filesystem::path temp_dir() const = 0;

protected:
    [[nodiscard]] virtual const ManagedStates& states() const = 0;
};

using SetupHook = std::function<void(Application&)>;
/// Receives each of the program's page commands; returns false when it does not know the command (the
/// router then rejects it) and otherwise answers through the channel, now or later (see `CommandRouter`).
using CommandHandler = std::function<bool(Application&, Invocation, ReplyChannel&)>;
/// A later launch's argument vector (program path first) and working folder.
using SecondInstanceHandler =
    std::function<void(Application&, std::vector<std::string> argv, std::filesystem::path working_folder)>;

/// What the platform offers services while they start, before any window exists.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    [[nodiscard]] virtual const context::AppContext& context() const = 0;
    /// Claims the single instance under the application identifier. True when this process is the running
    /// instance; false when it handed its arguments and working folder to the one already running and
    /// must end with status 0.
    [[nodiscard]] virtual bool claim_single_instance(SecondInstanceHandler on_second_instance) = 0;
};

enum class ServiceStart { Continue, EndProcess };

/// A plug-in service, started in registration order when the application is built.
class Service {
public:
    virtual ~Service() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] virtual ServiceStart start(ServiceHost& host) = 0;
};

/// The outcome of build-and-run: empty on success, else the error's description.
struct RunError {
    std::string description;
};

class Builder {
public:
    /// A builder with the framework's defaults.
    Builder() = default;
    Builder(Builder&&) = default;
    Builder& operator=(Builder&&) = default;

    template <class T, class... Args>
    Builder& manage(Args&&... args) {
        m_parts.states.emplace<T>(std::forward<Args>(args)...);
        return *this;
    }
    Builder& plugin(std::unique_ptr<Service> service);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& body_limits(BodyLimits limits);

    /// Starts the services in order, then the event loop: the window(s) of the configuration are created,
    /// the setup hook runs once, and pages load. Returns when the application exits.
    [[nodiscard]] std::optional<RunError> run(context::AppContext context) &&;

    struct Parts {
        ManagedStates states;
        std::vector<std::unique_ptr<Service>> services;
        SetupHook setup;
        CommandHandler command_handler;
        BodyLimits body_limits;
    };

private:
    Parts m_parts;
};

} // namespace brisel::webview
