#pragma once
// The mod loaders the launcher supports and the loader version each uses when none is given.

#include <string>
#include <string_view>
#include <vector>

namespace korva::launch {

class LoaderProvider {
public:
    virtual ~LoaderProvider() = default;

    const std::string id;     // lower case
    const std::string title;  // for people

    // The loader version for a game version when none is given; empty when there is none.
    virtual std::string default_version(std::string_view minecraft_version) const = 0;
    // The given version without surrounding white space, or the default when that is empty.
    std::string normalize(std::string_view minecraft_version, std::string_view loader_version) const;

protected:
    LoaderProvider(std::string id, std::string title) : id(std::move(id)), title(std::move(title)) {}
};

class VanillaProvider final : public LoaderProvider {
public:
    VanillaProvider() : LoaderProvider("vanilla", "Vanilla") {}
    std::string default_version(std::string_view) const override { return ""; }
};

class FabricProvider final : public LoaderProvider {
public:
    FabricProvider() : LoaderProvider("fabric", "Fabric") {}
    std::string default_version(std::string_view) const override { return "0.16.10"; }
};

class NeoForgeProvider final : public LoaderProvider {
public:
    NeoForgeProvider() : LoaderProvider("neoforge", "NeoForge") {}
    std::string default_version(std::string_view minecraft_version) const override;
};

class ForgeProvider final : public LoaderProvider {
public:
    ForgeProvider() : LoaderProvider("forge", "Forge") {}
    std::string default_version(std::string_view) const override { return ""; }
};

// The providers in their order of registration: vanilla, fabric, neoforge, forge.
const std::vector<const LoaderProvider*>& PROVIDERS();

// The provider of a loader id, compared in lower case. Throws ValueError
// "Неизвестный загрузчик: {loader}" with the id as given.
const LoaderProvider& loader_provider(std::string_view loader);

}  // namespace korva::launch
