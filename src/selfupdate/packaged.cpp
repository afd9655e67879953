#include "selfupdate/packaged.h"

#include <optional>
#include <string>

#include "app/config.h"
#include "app/development_network.h"
#include "app/platform.h"
#include "app/resources.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

// The packaging ships one executable named "KORVA-Launcher….exe" (a release file keeps its
// download name, "KORVA-Launcher-<version>.exe"); a build tree's executable is
// "korva-launcher.exe" and is never packaged.
bool packaged_windows_name(const fs::path& executable) {
    const std::string name = executable.filename().string();
    return name.rfind("KORVA-Launcher", 0) == 0 && executable.extension() == ".exe";
}

}  // namespace

fs::path running_executable() {
    return fs::absolute(app::executable_path());
}

bool runs_packaged() {
    if (const std::optional<bool> development = app::development_packaged()) return *development;
    return app::platform_id() == "windows" && packaged_windows_name(running_executable());
}

bool can_hand_over() {
    if (const std::optional<bool> development = app::development_packaged()) return *development;
    return app::platform_id() == "windows" && runs_packaged();
}

fs::path updates_dir() {
    return app::app_data_dir() / "updates";
}

}  // namespace korva::selfupdate
