#pragma once
// What the instance tests share: the guarded folders of a store in a temporary folder, Info-ZIP
// and zip run as tools, the actions of an operation log and the files of a tree.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/process.h"
#include "instances/instance_store.h"
#include "support/temp_dir.h"

namespace korva::instances::test_helpers {

// Folders below `dir` a store there must guard: a program folder, the app data and a home.
inline GuardedFolders guarded_in(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "program");
    GuardedFolders guarded;
    guarded.program_dir = dir / "program";
    guarded.app_data_dir = dir / "data";
    guarded.home = dir / "home";
    return guarded;
}

// Runs a tool such as unzip or zip in `folder` and answers its output; a failure fails the test.
inline std::string run_tool(const std::vector<std::string>& command, const std::filesystem::path& folder = {}) {
    core::ProcessOptions options;
    options.working_directory = folder;
    const core::RunResult result = core::run_captured(command, std::chrono::seconds(60), options, 16 * 1024 * 1024);
    EXPECT_EQ(result.exit_code, 0) << command.front() << ": " << result.output << result.errors;
    return result.output;
}

inline std::vector<std::string> log_actions(const std::filesystem::path& instance_dir) {
    std::vector<std::string> actions;
    std::ifstream in(instance_dir / OPERATION_LOG);
    for (std::string line; std::getline(in, line);) actions.push_back(core::Json::parse(line)["action"]);
    return actions;
}

// Every regular file below `folder` with its bytes, by "/"-separated relative path.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (std::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (!it->is_regular_file()) continue;
        files[it->path().lexically_relative(folder).generic_string()] = korva::test::read_text(it->path());
    }
    return files;
}

}  // namespace korva::instances::test_helpers
