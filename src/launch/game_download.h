#pragma once
// Fetching game files from Mojang's and the loaders' hosts: only those hosts, only HTTPS, every
// file checked against its digest in a staged file before it takes its final name, so a broken or
// tampered download never becomes a game file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hasher.h"
#include "core/transport_options.h"
#include "launch/verified_files.h"

namespace korva::launch {

// Every host a game or loader installation may contact.
inline constexpr std::string_view GAME_HOSTS[] = {
    "piston-meta.mojang.com",  "piston-data.mojang.com",           "launchermeta.mojang.com", "launcher.mojang.com",
    "libraries.minecraft.net", "resources.download.minecraft.net", "meta.fabricmc.net",       "maven.fabricmc.net",
    "maven.neoforged.net",     "maven.minecraftforge.net",
};

inline constexpr double DOWNLOAD_TIMEOUT_SECONDS = 30;
// Files fetched at once. A game's thousands of small asset objects are bound by round trips, not
// bytes: measured at 40 and 120 ms, 16 at once installs in 0.56-0.59 of the time of 8. 32 would
// save as much again, but at twice the connections each player holds to the same hosts.
inline constexpr int DOWNLOAD_WORKERS = 16;

// One file of an installation: where it comes from and where it goes, relative to the game
// directory. An empty `sha1` is fetched from "<url>.sha1" (Maven repositories publish one). An
// empty `url` marks a file an installer makes rather than one to download.
struct RemoteFile {
    std::string url;
    std::string path;
    std::string sha1;
    std::int64_t size = -1;

    bool operator==(const RemoteFile&) const = default;
};

// The digest a download must have: its algorithm and lower-case hexadecimal value.
struct ExpectedDigest {
    core::Hasher::Algorithm algorithm = core::Hasher::Algorithm::sha1;
    std::string hex;

    bool operator==(const ExpectedDigest&) const = default;
};

// The progress callbacks an installation reports through, all on the calling thread.
struct InstallCallbacks {
    std::function<void(const std::string&)> set_status;
    std::function<void(std::int64_t)> set_max;
    std::function<void(std::int64_t)> set_progress;

    void status(const std::string& text) const {
        if (set_status) set_status(text);
    }
};

// Throws ValueError "Untrusted download URL: <url>" unless the URL is HTTPS to one of GAME_HOSTS.
void check_game_url(std::string_view url);

// Throws ValueError "Invalid SHA-1: <text>" unless `text` is 40 lower-case hexadecimal digits.
void check_sha1(std::string_view text);

class GameDownloader {
public:
    GameDownloader(VerifiedFiles& files, core::TransportOptions transport, int workers = DOWNLOAD_WORKERS);

    // The body of a small metadata document, at most `limit` bytes; with `sha1` it must match.
    std::string fetch_text(const std::string& url, std::int64_t limit, const std::string& sha1 = {}) const;

    // Brings `file` into place unless it is already there with its digest.
    void ensure(const RemoteFile& file) const;

    // Downloads `file` to its place whatever is there now, and gives it its final name only when
    // its content has `digest` (and its size, when one is given). Kept out of the record of
    // verified game files: for files an installation uses once and removes.
    void fetch_file(const RemoteFile& file, const ExpectedDigest& digest) const;

    // ensure() for every file, `workers` at a time, reporting the count of finished files.
    // The first failure stops the rest and is rethrown; files already in place stay.
    void ensure_all(const std::vector<RemoteFile>& files, const InstallCallbacks& callbacks) const;

    // The number of requests opened so far (for the record of an offline launch).
    std::int64_t requests() const { return requests_.load(); }

private:
    void download(const RemoteFile& file, const std::string& sha1) const;

    VerifiedFiles& files_;
    core::TransportOptions transport_;
    int workers_;
    mutable std::atomic<std::int64_t> requests_{0};
};

}  // namespace korva::launch
