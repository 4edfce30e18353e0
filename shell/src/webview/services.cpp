#include "webview/services.hpp"

namespace brisel::webview {

ServiceStart SingleInstanceService::start(ServiceHost& host) {
    return host.claim_single_instance(m_on_second_instance) ? ServiceStart::Continue : ServiceStart::EndProcess;
}

ServiceStart UpdaterService::start(ServiceHost& host) {
    const auto& settings = host.context().config.updater;
    m_endpoints = settings.at("endpoints").get<std::vector<std::string>>();
    m_public_key = settings.at("pubkey").get<std::string>();
    return ServiceStart::Continue;
}

ServiceStart start_services(std::vector<std::unique_ptr<Service>>& services, ServiceHost& host) {
    for (const auto& service : services) {
        if (service->start(host) == ServiceStart::EndProcess) {
            return ServiceStart::EndProcess;
        }
    }
    return ServiceStart::Continue;
}

} // namespace brisel::webview
