/*
 * Keeps an identifier for this installation in a device-id file. device_id_path chooses the
 * directory: LOCALAPPDATA on Windows first, then the XDG config directory, then ~/.config under
 * HOME. device_id returns the stored value when it passes its checks, and otherwise writes and
 * returns a new random id.
 */
#include "services/device_id.h"

#include <algorithm>

#include "app/platform.h"
#include "core/ascii.h"
#include "core/environment.h"
#include "core/errors.h"
#include "core/file_io.h"

namespace korva::services {
namespace {

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A random (version 4) UUID without its hyphens.
std::string new_device_id() {
    std::string id = core::random_hex(32);
    id[12] = '4';
    // Fixes the UUID variant digit: the low two bits of the random hex digit pick one of 8, 9, a
    // or b. For example, 'e' (14) & 3 = 2 gives 'a'.
    id[16] = "89ab"[std::stoi(id.substr(16, 1), nullptr, 16) & 3];
    return id;
}

}  // namespace

std::filesystem::path device_id_path() {
    std::filesystem::path dir;
#ifdef _WIN32
    if (auto local = core::env("LOCALAPPDATA")) dir = std::filesystem::path(*local) / "KORVA Launcher";
#endif
    if (dir.empty()) {
        if (auto config = app::xdg_directory("XDG_CONFIG_HOME")) {
            dir = *config / "korva-launcher";
        } else {
            auto home = core::env("HOME");
            // With neither directory known there is no path at all. device_id calls this outside
            // its try, so the error reaches the caller.
            if (!home) throw FileSystemError(0, "Home directory is unknown");
            dir = std::filesystem::path(*home) / ".config" / "korva-launcher";
        }
    }
    return dir / "device-id";
}

std::string device_id() {
    std::filesystem::path path = device_id_path();
    try {
        if (auto content = core::read_file(path)) {
            std::string value = std::string(core::ascii_trim(*content));
            // The ASCII check covers the untrimmed content, while the length check covers the
            // trimmed value. For example, 32 hex digits plus a newline trim to 32 and are kept.
            if (is_ascii(*content) && value.size() >= 16 && value.size() <= 128) return value;
        }
    } catch (const FileSystemError&) {
        // An unreadable id is replaced like a missing one.
    }
    std::string value = new_device_id();
    // The write is outside the try, so a failure to store the new id propagates instead of
    // returning an id that would change next time.
    core::write_file_atomically(path, value);
    return value;
}

}  // namespace korva::services
