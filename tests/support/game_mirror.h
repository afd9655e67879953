#pragma once
// A stand-in for Mojang's and the loaders' download hosts on the TLS bench: the real host names,
// pinned to loopback, serving a synthetic game version (its manifest entry, metadata, client
// jar, libraries with native code, asset index and objects, logging configuration) and a Fabric
// loader profile. The client jar is a tiny Java program (tests/support/fake_game) that reports
// how it was started, so a real JVM can run the launch end to end.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"
#include "support/sha1_hex.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace korva::test {

inline constexpr const char* MIRROR_HOSTS[] = {
    "piston-meta.mojang.com", "piston-data.mojang.com", "libraries.minecraft.net", "resources.download.minecraft.net",
    "meta.fabricmc.net",      "maven.fabricmc.net",     "maven.neoforged.net",     "maven.minecraftforge.net",
};

struct VersionSpec {
    std::string id = "1.20.1";
    int extra_libraries = 0;  // plain libraries beyond the fixed set
    int asset_objects = 3;
    // Bytes beyond the name in every asset object and in every extra library's one entry.
    std::size_t asset_bytes = 0;
    std::size_t library_bytes = 0;
    // Another game than the fake client: its jar's bytes and main class.
    std::string client_jar = {};
    std::string main_class = "korva.fake.Main";
    // The last word on the metadata before it is published (a bad path, a wrong digest, ...).
    std::function<void(core::Json&)> edit;
};

// Another Fabric loader than the fake one: its jar's bytes and main class.
struct LoaderSpec {
    std::string jar;
    std::string main_class;
};

// What the fake game reported about its start (fake-game-report.txt in its working directory).
struct GameReport {
    std::string loader;
    std::vector<std::string> args;
    std::string cwd;
    std::string ticket;
    std::vector<std::string> jvm;
    std::vector<std::string> classpath;
    std::string library_path;
};

class GameMirror {
public:
    explicit GameMirror(TlsBench& bench);
    // The hosts answer from this object's state: they stop before it goes.
    ~GameMirror();
    GameMirror(const GameMirror&) = delete;
    GameMirror& operator=(const GameMirror&) = delete;

    // Publishes a version and lists it in the manifest; answers its metadata as served.
    core::Json publish_version(const VersionSpec& spec = {});
    // Publishes a Fabric loader profile for `game` (the loader list names it stable).
    core::Json publish_fabric(const std::string& game, const std::string& loader, const LoaderSpec& spec = {});

    // Serves `bytes` at `url` (one of the mirror's hosts); replaces what was there.
    void put(const std::string& url, std::string bytes);
    // Requests all hosts of the mirror have answered so far, and their paths.
    std::size_t requests() const;
    std::vector<std::string> requested_paths() const;

    core::TransportOptions transport() const { return bench_.transport(); }

    // The content the mirror published for a library path ("libraries/..."), to check files by.
    const std::string& published(const std::string& relative) const { return published_.at(relative); }

private:
    core::Json download(const std::string& url, const std::string& bytes, const std::string& relative);
    core::Json library(const std::string& name, const std::string& bytes);

    TlsBench& bench_;
    TempDir dir_;
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> files_;  // host -> path -> bytes
    std::map<std::string, std::string> published_;                     // relative path -> bytes
    core::Json manifest_;
};

// A ZIP archive holding `entries` (name -> content), as bytes.
std::string zip_bytes(const std::map<std::string, std::string>& entries);
// The fake game's jars.
std::string fake_client_jar();
std::string fake_fabric_loader_jar();
// A Forge-style loader's entry point (reports as loader "forge"), and an installer processor
// whose main class its manifest names (see fake_game/Processor.java for its options).
std::string fake_forge_loader_jar();
std::string fake_processor_jar();
// Reads the fake game's report from its working directory.
GameReport read_game_report(const std::filesystem::path& game_dir);

}  // namespace korva::test
