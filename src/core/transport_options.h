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

    bool operator==(const TransportOptions&) const = default;
};

}  // namespace korva::core
