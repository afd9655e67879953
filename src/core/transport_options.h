#pragma once
// The one seam of the HTTPS transport: an extra trusted CA and host-to-address pins. Tests and
// the local network stand-in pass it; nothing can turn certificate checking off.

#include <filesystem>
#include <map>
#include <string>

namespace korva::core {

struct TransportOptions {
    // A PEM file with additional trusted certificates, used beside the system trust store.
    std::filesystem::path extra_ca_file;
    // Host name (lower case) to the IP address that connections to it go to, port 443.
    std::map<std::string, std::string> pins;

    bool empty() const { return extra_ca_file.empty() && pins.empty(); }
    bool operator==(const TransportOptions&) const = default;
};

// The options of every connection whose caller passes none: empty, unless a development build
// was pointed at a development network at start. Set it before the first worker starts.
void set_default_transport(TransportOptions options);
TransportOptions default_transport();

// The options a connection uses: the caller's own when it gave any, else the default.
TransportOptions effective_transport(const TransportOptions& given);

// The address a host name is pinned to by the effective options, or the name itself.
std::string pinned_address(const std::string& host, const TransportOptions& given = {});

}  // namespace korva::core
