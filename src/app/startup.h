#pragma once
// The build channel, the start-up environment rules and the application identity.

#include <string_view>

namespace korva::app {

inline constexpr std::string_view APP_NAME = "KORVA Launcher";
inline constexpr std::string_view WINDOWS_APP_ID = "com.korva.launcher";
inline constexpr std::string_view ICON_ASSET = "icon.png";

// Whether this process runs as a staging build. Only a dedicated staging build compiles it on
// (KORVA_STAGING_BUILD=1); the primary entry point turns it off again before anything else.
bool STAGING_BUILD();
void set_staging_build(bool staging);

// The primary entry point's first step: staging off, KORVA_ENVIRONMENT and
// KORVA_DISABLE_SELF_UPDATE removed, KORVA_PRIVATE_UI set to "1", QT_MEDIA_BACKEND set to
// "ffmpeg" unless it names a backend already, and in a development build
// the development network of KORVA_DEVNET_FILE taken up (a file that cannot be used ends the
// process with its message and exit code 1). Runs before any other part of the launcher reads
// the environment.
void fix_primary_environment();

// The core entry point's first step: KORVA_ENVIRONMENT removed unless this is a staging build,
// the media backend chosen, and in a development build the development network taken up (as
// the primary entry point does). KORVA_PRIVATE_UI and KORVA_DISABLE_SELF_UPDATE stay as given.
void fix_core_environment();

// Has world videos play through Qt's FFmpeg media backend unless QT_MEDIA_BACKEND names one;
// before the application object exists.
void choose_media_backend();

// Removes KORVA_ENVIRONMENT unless this is a staging build (both entry points do this).
void drop_environment_unless_staging();

// True when KORVA_ENVIRONMENT selects the staging endpoints and flag channel.
bool staging_environment();

}  // namespace korva::app
