#pragma once
// The services the desktop program registers, in this order: single instance, updater. What the page may
// ask of the platform (files, dialogs, the process, updates) it reaches through the service commands
// (service_commands.hpp), within the permission table (permissions.hpp).

#include <string>
#include <vector>

#include "webview/application.hpp"

namespace brisel::webview {

/// Hands a later launch's arguments and working folder to the running instance, which receives them
/// through the callback; the later launch then ends with status 0 before any window exists.
class SingleInstanceService final : public Service {
public:
    explicit SingleInstanceService(SecondInstanceHandler on_second_instance)
        : m_on_second_instance{std::move(on_second_instance)} {}
    [[nodiscard]] std::string_view name() const override { return "single-instance"; }
    [[nodiscard]] ServiceStart start(ServiceHost& host) override;

private:
    SecondInstanceHandler m_on_second_instance;
};

/// The update service's settings, read from the configuration when it starts.
class UpdaterService final : public Service {
public:
    [[nodiscard]] std::string_view name() const override { return "updater"; }
    [[nodiscard]] ServiceStart start(ServiceHost& host) override;
    [[nodiscard]] const std::vector<std::string>& endpoints() const { return m_endpoints; }
    [[nodiscard]] const std::string& public_key() const { return m_public_key; }

private:
    std::vector<std::string> m_endpoints;
    std::string m_public_key;
};

/// Starts the services in registration order; stops at the first that ends the process.
[[nodiscard]] ServiceStart start_services(std::vector<std::unique_ptr<Service>>& services, ServiceHost& host);

} // namespace brisel::webview
