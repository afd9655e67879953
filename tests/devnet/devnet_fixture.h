#pragma once
// Starting the stand-in in a test: options with an address range of the suite's own, and the
// transport default that the test points at it restored whatever way the test ends.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/development_network.h"
#include "core/transport_options.h"
#include "devnet/devnet.h"

namespace korva::test {

// Each test file's stand-ins keep to a second octet of their own, so that tests of different
// files that ctest -j runs side by side never share a range; the bench keeps to 127.0.x.y.
inline constexpr int DEVNET_SUITE_OCTET = 43;
inline constexpr int WORLD_LAUNCH_SUITE_OCTET = 44;
inline constexpr int LAUNCHER_WINDOW_SUITE_OCTET = 45;
inline constexpr int MODRINTH_SUITE_OCTET = 46;
inline constexpr int CONTROL_PLANE_SUITE_OCTET = 47;  // and 48 for its restarted stand-in
inline constexpr int CONTROL_CENTRE_SUITE_OCTET = 49;
inline constexpr int PLATFORM_WINDOW_SUITE_OCTET = 50;
inline constexpr int LAUNCHER_UPDATE_SUITE_OCTET = 51;

// How long a window on the stand-in may take to sign in, and to get its game running (a cold
// install with a real JVM on a busy machine).
inline constexpr int SIGN_IN_TIMEOUT_MS = 30000;
inline constexpr int GAME_TIMEOUT_MS = 150000;

// The stand-in in `data_dir`, on 127.<suite_octet>.<n>.x with n taken from the process id, so
// that every test process (one per test under ctest) gets its own range.
inline devnet::DevnetOptions devnet_options(const std::filesystem::path& data_dir, int suite_octet) {
    devnet::DevnetOptions options;
    options.data_dir = data_dir;
    options.address_prefix = "127." + std::to_string(suite_octet) + "." + std::to_string(::getpid() % 250 + 1) + ".";
    return options;
}

// Resets the transport default when it goes. Given a stand-in, first makes its network file the
// default; without one, undoes what the code under test set.
class DefaultTransportReset {
public:
    DefaultTransportReset() = default;
    explicit DefaultTransportReset(const devnet::Devnet& devnet) {
        core::set_default_transport(app::read_development_network(devnet.network_file()));
    }
    ~DefaultTransportReset() { core::set_default_transport({}); }
    DefaultTransportReset(const DefaultTransportReset&) = delete;
    DefaultTransportReset& operator=(const DefaultTransportReset&) = delete;
};

}  // namespace korva::test
