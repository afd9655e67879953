/*
 * Finds a loader's provider by its id in any letter case, and turns a typed loader version into
 * the one to install: surrounding white space is trimmed, and an empty result takes the provider's
 * default.
 */
#include "launch/loader_providers.h"

#include <algorithm>
#include <cctype>

#include "core/errors.h"

namespace korva::launch {

namespace {

// Casts to unsigned char first, because std::isspace on a negative char, any byte above 127 where
// char is signed, is undefined.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string LoaderProvider::normalize(std::string_view minecraft_version, std::string_view loader_version) const {
    std::size_t start = 0, end = loader_version.size();
    while (start < end && is_space(loader_version[start])) ++start;
    while (end > start && is_space(loader_version[end - 1])) --end;
    std::string trimmed(loader_version.substr(start, end - start));
    // A version of only spaces trims to empty and takes the default as well, which may itself be
    // empty.
    return trimmed.empty() ? default_version(minecraft_version) : trimmed;
}

std::string NeoForgeProvider::default_version(std::string_view minecraft_version) const {
    // Only game version 1.21.1 has a default here; every other game version answers empty.
    return minecraft_version == "1.21.1" ? "21.1.235" : "";
}

const std::vector<const LoaderProvider*>& PROVIDERS() {
    static const VanillaProvider vanilla;
    static const FabricProvider fabric;
    static const NeoForgeProvider neoforge;
    static const ForgeProvider forge;
    static const std::vector<const LoaderProvider*> providers{&vanilla, &fabric, &neoforge, &forge};
    return providers;
}

const LoaderProvider& loader_provider(std::string_view loader) {
    std::string id(loader);
    // Lowers a copy so that "VANILLA" and "vanilla" find the same provider.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const LoaderProvider* provider : PROVIDERS())
        if (provider->id == id) return *provider;
    throw ValueError("Неизвестный загрузчик: " + std::string(loader));
}

}  // namespace korva::launch
