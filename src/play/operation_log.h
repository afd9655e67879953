#pragma once
// The log of one world launch or repair: every status line goes to the window and is appended
// to .korva-launcher/logs/launcher-updater.log in the world's game directory. Lines may come
// from several threads of one operation (parallel downloads); each is written whole.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace korva::delivery {
class AppendFile;
}

namespace korva::play {

inline constexpr const char* OPERATION_LOG = ".korva-launcher/logs/launcher-updater.log";

class OperationLog {
public:
    // Creates the logs folder under the path policy and opens the log for appending.
    OperationLog(const std::filesystem::path& game_dir, std::function<void(const std::string&)> status);
    ~OperationLog();

    // A status line: shown and appended.
    void line(const std::string& text);
    // Appended only.
    void file_only(const std::string& text);
    std::function<void(const std::string&)> writer();

private:
    std::function<void(const std::string&)> status_;
    std::mutex mutex_;
    std::unique_ptr<delivery::AppendFile> file_;
};

}  // namespace korva::play
