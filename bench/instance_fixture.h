#pragma once
// The instances the instance benchmark works on, written from a fast deterministic generator: a
// played instance of mod JARs (already compressed, so random bytes), many small text configs and a
// world's region files (random chunks padded with zeros to 4 KiB sectors), one holding a single
// huge file, and a store of many instances with hundreds of recorded mods each.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "instances/instance_store.h"

namespace korva::bench {

// xorshift64*: far faster than any disk, and the same bytes on every run.
class FastRandom {
public:
    explicit FastRandom(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ull + 1) {}

    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545f4914f6cdd1dull;
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    void fill(char* out, std::size_t size) {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = next();
            std::memcpy(out + at, &word, 8);
        }
        for (; at < size; ++at) out[at] = static_cast<char>(next());
    }

private:
    std::uint64_t state_;
};

enum class Content { random, text, region };

// Writes `size` bytes of the given kind to `path` (its folders made), a block at a time.
inline void write_fixture_file(const std::filesystem::path& path, std::uint64_t size, Content content,
                               FastRandom& random) {
    static const char* const words[] = {"enabled",    "= true\n",  "# Tweak the ", "render",
                                        "distance",   " = 12\n",   "[general]\n",  "maxEntities",
                                        " = false\n", "spawnRate", "\"value\": ",  "0.75,\n"};
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<char> block(1024 * 1024);
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (content == Content::random) {
            random.fill(block.data(), now);
        } else if (content == Content::text) {
            for (std::size_t at = 0; at < now;) {
                const char* word = words[random.below(std::size(words))];
                const std::size_t length = std::min(std::strlen(word), now - at);
                std::memcpy(block.data() + at, word, length);
                at += length;
            }
        } else {
            // A sector holds one compressed chunk's tail: random bytes, then zeros to its end.
            for (std::size_t at = 0; at < now; at += 4096) {
                const std::size_t sector = std::min<std::size_t>(4096, now - at);
                const std::size_t used = std::min<std::size_t>(sector, 2048 + random.below(2049));
                random.fill(block.data() + at, used);
                std::memset(block.data() + at + used, 0, sector - used);
            }
        }
        if (::write(fd, block.data(), now) != static_cast<ssize_t>(now)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        left -= now;
    }
    ::close(fd);
}

struct FixtureShape {
    int mods = 300;
    std::uint64_t mod_mean = 2 * 1024 * 1024;
    int configs = 9'400;
    std::uint64_t config_mean = 4 * 1024;
    std::uint64_t region_total = 1'300ull * 1024 * 1024;
    std::uint64_t region_mean = 6 * 1024 * 1024;
};

// Somewhere between half and one and a half times `mean`.
inline std::uint64_t spread(std::uint64_t mean, FastRandom& random) {
    return mean / 2 + random.below(mean + 1);
}

// Fills an instance folder as a player's would look; answers the bytes written and counts `files`.
inline std::uint64_t fill_played_instance(const std::filesystem::path& folder, const FixtureShape& shape,
                                          std::size_t& files) {
    FastRandom random(1);
    std::uint64_t total = 0;
    auto add = [&](const std::string& relative, std::uint64_t size, Content content) {
        write_fixture_file(folder / relative, size, content, random);
        total += size;
        ++files;
    };
    for (int i = 0; i < shape.mods; ++i)
        add("mods/mod-" + std::to_string(i) + ".jar", spread(shape.mod_mean, random), Content::random);
    for (int i = 0; i < shape.configs; ++i)
        add("config/pack-" + std::to_string(i % 60) + "/setting-" + std::to_string(i) + ".toml",
            spread(shape.config_mean, random), Content::text);
    std::uint64_t regions = 0;
    for (int i = 0; regions < shape.region_total; ++i) {
        const std::uint64_t size =
            std::min(spread(shape.region_mean, random) / 4096 * 4096, shape.region_total - regions);
        add("saves/World/region/r." + std::to_string(i % 16) + "." + std::to_string(i / 16) + ".mca", size,
            Content::region);
        regions += size;
    }
    add("options.txt", 6 * 1024, Content::text);
    add("servers.dat", 512, Content::random);
    return total;
}

// A store of `count` instances, each recording `mods` installed mods whose files are present.
inline void fill_listing_store(const instances::InstanceService& store, int count, int mods) {
    FastRandom random(2);
    for (int i = 0; i < count; ++i) {
        const instances::UserInstance created =
            store.create("Pack " + std::to_string(i), "1.20.1", "fabric", "0.15.11");
        const std::filesystem::path folder = store.path_for(created.id);
        std::vector<instances::InstalledMod> installed;
        for (int m = 0; m < mods; ++m) {
            const std::string file = "mod-" + std::to_string(m) + ".jar";
            write_fixture_file(folder / "mods" / file, 1024, Content::random, random);
            char digest[129];
            for (int d = 0; d < 128; ++d) digest[d] = "0123456789abcdef"[random.below(16)];
            digest[128] = '\0';
            installed.push_back({"project-" + std::to_string(m),
                                 "version-" + std::to_string(m),
                                 "Mod " + std::to_string(m),
                                 file,
                                 digest,
                                 true,
                                 {}});
        }
        store.update(created.id, [&](instances::UserInstance& record) { record.installed_mods = installed; });
    }
}

}  // namespace korva::bench
