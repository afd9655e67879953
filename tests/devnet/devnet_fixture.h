#pragma once
// Starting the stand-in in a test: options with an address range of the suite's own, and the
// transport default that the test points at it restored whatever way the test ends.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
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

// The third octet this process holds in a suite's range. Processes that ctest runs side by side
// claim theirs with a lock on a file of its own, starting from one the process id suggests; the
// lock goes with the process, however it ends, and the process keeps its octet for every stand-in
// it starts, so a restarted stand-in finds its old addresses.
inline int claimed_block(int suite_octet) {
    static std::mutex mutex;
    static std::map<int, int> claimed;
    std::lock_guard lock(mutex);
    if (auto it = claimed.find(suite_octet); it != claimed.end()) return it->second;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "korva-devnet-blocks";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 250; ++i) {
        int block = (::getpid() + i) % 250 + 1;
        std::string file = (dir / (std::to_string(suite_octet) + "." + std::to_string(block))).string();
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return claimed[suite_octet] = block;  // fd stays open
        ::close(fd);
    }
    throw std::runtime_error("every address block of suite " + std::to_string(suite_octet) + " is taken");
}

// The stand-in in `data_dir`, on 127.<suite_octet>.<n>.x with n claimed by this process alone.
inline devnet::DevnetOptions devnet_options(const std::filesystem::path& data_dir, int suite_octet) {
    devnet::DevnetOptions options;
    options.data_dir = data_dir;
    options.address_prefix =
        "127." + std::to_string(suite_octet) + "." + std::to_string(claimed_block(suite_octet)) + ".";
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
