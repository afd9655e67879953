#include "core/transport_options.h"

#include <mutex>

#include "core/ascii.h"

namespace korva::core {

namespace {

std::mutex default_mutex;
TransportOptions& stored_default() {
    static TransportOptions options;
    return options;
}

}  // namespace

void set_default_transport(TransportOptions options) {
    std::lock_guard lock(default_mutex);
    stored_default() = std::move(options);
}

TransportOptions default_transport() {
    std::lock_guard lock(default_mutex);
    return stored_default();
}

TransportOptions effective_transport(const TransportOptions& given) {
    return given.empty() ? default_transport() : given;
}

std::string pinned_address(const std::string& host, const TransportOptions& given) {
    const TransportOptions options = effective_transport(given);
    auto pin = options.pins.find(ascii_lower(host));
    return pin == options.pins.end() ? host : pin->second;
}

}  // namespace korva::core
