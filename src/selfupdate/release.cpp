/*
 * Builds the update service's addresses from the two deployment hosts, turns a manifest payload
 * into a LauncherRelease, and checks that release in stages. release_from_payload only copies the
 * text and size members and refuses wrong types. validate() then checks the version form, the
 * address and the digest shape. authenticated() verifies the envelope and requires each announced
 * field to equal its signed counterpart, a version above the running one, and this platform and
 * architecture. download_file_name gives the name the verified download is stored under.
 */
#include "selfupdate/release.h"

#include "app/deployment.h"
#include "app/platform.h"
#include "app/resources.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/origin.h"
#include "selfupdate/envelope.h"

namespace korva::selfupdate {

namespace {

constexpr const char* UNTRUSTED_URL = "Недоверенный адрес обновления";
constexpr const char* FIELDS_DIFFER = "Поля обновления не соответствуют подписанному manifest";
constexpr const char* BAD_MANIFEST = "Некорректный манифест обновления";

std::string site_url(std::string_view host, std::string_view path) {
    return "https://" + std::string(host) + std::string(path);
}

// A text member, or `fallback` when absent; another type is a bad manifest.
std::string text_member(const core::Json& payload, std::string_view name, std::string fallback = {}) {
    const core::Json* value = core::member(payload, name);
    if (!value) return fallback;
    if (!value->is_string()) throw ValueError(BAD_MANIFEST);
    return value->get<std::string>();
}

// ASCII-only lowering, so an announced digest written in upper case still passes validate()'s
// is_lower_hex check.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Each address is built once, on the first call, and the returned reference stays valid for the
// whole process.
const std::string& manifest_url() {
    static const std::string url = site_url(app::deployment::PRIMARY_SERVICE_HOST, "/api/launcher/update");
    return url;
}

const std::string& fallback_manifest_url() {
    static const std::string url = site_url(app::deployment::PUBLIC_SITE_HOST, "/api/launcher/update");
    return url;
}

const std::string& download_page() {
    static const std::string url = site_url(app::deployment::PUBLIC_SITE_HOST, "/download");
    return url;
}

// The ValueError from core::origin is replaced by UNTRUSTED_URL, so every refused address reports
// the same message; the host must equal one of the two deployment hosts exactly.
void validate_url(std::string_view url) {
    core::Origin origin;
    try {
        origin = core::origin(url);
    } catch (const ValueError&) {
        throw ValueError(UNTRUSTED_URL);
    }
    // origin() lets an empty fragment ("#") pass; a release address carries none at all.
    if (url.find('#') != std::string_view::npos ||
        (origin.host != app::deployment::PRIMARY_SERVICE_HOST && origin.host != app::deployment::PUBLIC_SITE_HOST))
        throw ValueError(UNTRUSTED_URL);
}

void LauncherRelease::validate() const {
    // Called only so that a malformed version throws; the tuple itself is discarded.
    version_tuple(version);
    validate_url(url);
    if (!core::is_lower_hex(sha256, 32)) throw ValueError("Некорректная контрольная сумма");
}

core::Json LauncherRelease::authenticated() const {
    if (!envelope) throw ValueError("Обновление не подписано поддерживаемым ключом");
    // The envelope is verified before any of its fields is compared. Only a JSON boolean false
    // counts as withdrawn; an absent or non-boolean "available" passes.
    core::Json payload = verify_envelope(*envelope);
    const core::Json* available = core::member(payload, "available");
    if (available && available->is_boolean() && !available->get<bool>())
        throw ValueError("Release не разрешён к установке");
    // The signed size must be an integer equal to the announced one and within
    // 1..MAX_LAUNCHER_BYTES. The -1 that release_from_payload stores for an oversized value fails
    // at size <= 0.
    const core::Json* signed_size = core::member(payload, "size");
    if (payload.value("version", core::Json()) != version || payload.value("url", core::Json()) != url ||
        payload.value("sha256", core::Json()) != sha256 || !signed_size || !signed_size->is_number_integer() ||
        signed_size->get<std::int64_t>() != size || size <= 0 || size > MAX_LAUNCHER_BYTES)
        throw ValueError(FIELDS_DIFFER);
    // Equal versions are refused too, so re-announcing the running version fails here.
    if (version_tuple(version) <= version_tuple(app::CURRENT_VERSION()))
        throw ValueError("Откат на предыдущую версию запрещён");
    if (payload.value("platform", core::Json()) != app::platform_id() ||
        payload.value("arch", core::Json()) != app::architecture_id())
        throw ValueError("Обновление не подходит этой системе");
    return payload;
}

// Members that are absent stay empty, and size stays 0, which authenticated() later refuses.
LauncherRelease release_from_payload(const core::Json& payload, std::optional<core::Json> envelope) {
    if (!payload.is_object()) throw ValueError(BAD_MANIFEST);
    LauncherRelease release;
    release.version = text_member(payload, "version");
    release.url = text_member(payload, "url");
    release.sha256 = lower(text_member(payload, "sha256"));
    release.notes = text_member(payload, "notes");
    if (const core::Json* size = core::member(payload, "size")) {
        if (!size->is_number_integer()) throw ValueError(BAD_MANIFEST);
        // A size beyond 64 bits is out of range either way; authenticated() refuses it.
        release.size =
            size->is_number_unsigned() && size->get<std::uint64_t>() > INT64_MAX ? -1 : size->get<std::int64_t>();
    }
    release.envelope = std::move(envelope);
    return release;
}

std::string download_file_name(std::string_view version) {
    const std::string platform = app::platform_id();
    // Any platform other than "windows" or "macos" gets ".AppImage"; version "1.2.0" on Windows
    // gives "KORVA-Launcher-1.2.0.exe".
    const char* extension = platform == "windows" ? ".exe" : platform == "macos" ? ".dmg" : ".AppImage";
    return "KORVA-Launcher-" + std::string(version) + extension;
}

}  // namespace korva::selfupdate
