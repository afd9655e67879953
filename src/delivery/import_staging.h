#pragma once
// The staging directory of one pack import: "<parent of the game directory>/.staging/import-
// <game directory name>-<random>". The ".staging" folder is shared by every world stored beside
// this one, so an import only ever removes folders that carry its own game directory's name:
// its own on every way out, and on the next run what a crash left of an earlier one.

#include <filesystem>
#include <string>

namespace korva::delivery {

inline constexpr std::string_view SHARED_STAGING = ".staging";

class ImportStaging {
public:
    // Removes stale folders of this game directory, then creates a new one. The caller holds
    // the game directory's update lock, so no import of this world is running. `game_dir` is
    // absolute and ends in the directory's name.
    explicit ImportStaging(const std::filesystem::path& game_dir);
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;
    ~ImportStaging();

    std::filesystem::path path() const { return root_ / name_; }

private:
    std::filesystem::path root_;
    std::string prefix_;
    std::string name_;
};

}  // namespace korva::delivery
