#include "app/startup.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "app/development_network.h"
#include "core/environment.h"

#ifndef KORVA_STAGING_BUILD
#define KORVA_STAGING_BUILD 0
#endif

namespace korva::app {

namespace {
std::atomic<bool> staging_build{KORVA_STAGING_BUILD != 0};
}

bool STAGING_BUILD() {
    return staging_build.load();
}

void set_staging_build(bool staging) {
    staging_build.store(staging);
}

void drop_environment_unless_staging() {
    if (!STAGING_BUILD()) core::unset_env("KORVA_ENVIRONMENT");
}

namespace {

// A development network that was asked for but cannot be used stops the start: running against
// the network's real names instead would hide the mistake.
void take_up_development_network() {
    try {
        if (use_development_network())
            std::cerr << "KORVA Launcher: development network from " << *core::env(DEVNET_FILE_VARIABLE) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "KORVA Launcher: " << e.what() << std::endl;
        std::exit(1);
    }
}

}  // namespace

void fix_primary_environment() {
    set_staging_build(false);
    drop_environment_unless_staging();
    core::set_env("KORVA_PRIVATE_UI", "1");
    core::unset_env("KORVA_DISABLE_SELF_UPDATE");
    choose_media_backend();
    take_up_development_network();
}

void fix_core_environment() {
    drop_environment_unless_staging();
    choose_media_backend();
    take_up_development_network();
}

void choose_media_backend() {
    // The default GStreamer backend needs plugin packages a machine may lack, and aborts without
    // them. A choice made outside stands.
    if (core::env("QT_MEDIA_BACKEND").value_or("").empty()) core::set_env("QT_MEDIA_BACKEND", "ffmpeg");
}

bool staging_environment() {
    return core::env("KORVA_ENVIRONMENT").value_or("") == "staging";
}

}  // namespace korva::app
