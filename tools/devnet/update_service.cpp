#include "devnet/update_service.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "app/resources.h"
#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/file_io.h"
#include "core/hasher.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

// An ISO 8601 time in UTC `offset` from now, with its "Z".
std::string utc_time(std::chrono::system_clock::duration offset) {
    const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + offset);
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    // Produces year-month-dayThour:minute:second followed by Z.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

std::string later_version(const std::string& version, int steps) {
    std::vector<long> groups;
    std::string digits;
    // A leading "v" is dropped, and a "." is appended so the last group is also flushed into
    // groups.
    for (char c : (version.rfind('v', 0) == 0 ? version.substr(1) : version) + ".") {
        if (c == '.') {
            // A group with no digits, or with other characters in front, makes std::stol throw;
            // leading zeros are lost, so "1.02" becomes "1.2" before the steps are added.
            groups.push_back(std::stol(digits));
            digits.clear();
        } else {
            digits += c;
        }
    }
    groups.back() += steps;
    std::string text;
    // Joins the groups with dots; for example "2.9" with 3 steps gives groups 2 and 12, hence
    // "2.12".
    for (long group : groups) text += (text.empty() ? "" : ".") + std::to_string(group);
    return text;
}

UpdateService::UpdateService(test::TlsHost& service, test::TlsHost& site, const fs::path& data_dir, fs::path launcher)
    : site_host_(site.name()),
      launcher_(std::move(launcher)),
      key_(load_or_make_signing_key(data_dir, "release-key.json")) {
    // Runs before the routes are registered, so they never see an empty release; because number_
    // starts at 1, the first release is one patch above the build's own version.
    make_release();
    // Whatever platform and architecture the query names are copied into the release, and an
    // absent parameter yields an empty string.
    service.server().Get(UPDATE_PATH, [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(envelope(req.get_param_value("platform"), req.get_param_value("arch")).dump(),
                        "application/json");
    });
    site.server().Get(std::string(RELEASE_FILES_PATH) + R"(([^/]+))",
                      [this](const httplib::Request& req, httplib::Response& res) {
                          std::lock_guard lock(mutex_);
                          // Only the current version is served; the file of an earlier published
                          // release answers 404.
                          if (req.matches[1] != version_) {
                              res.status = 404;
                              return;
                          }
                          res.set_content(bytes_, "application/octet-stream");
                      });
}

std::string UpdateService::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::string UpdateService::publish() {
    std::lock_guard lock(mutex_);
    ++number_;
    make_release();
    return version_;
}

void UpdateService::make_release() {
    version_ = later_version(app::CURRENT_VERSION(), number_);
    // A missing launcher file contributes nothing, leaving only the appended line.
    bytes_ = core::read_file(launcher_).value_or("") + "\nKORVA devnet release " + version_ + "\n";
    sha256_ = core::sha256_hex(bytes_);
}

Json UpdateService::envelope(const std::string& platform, const std::string& arch) const {
    std::lock_guard lock(mutex_);
    const Json release{{"version", version_},
                       {"url", "https://" + site_host_ + RELEASE_FILES_PATH + version_},
                       {"sha256", sha256_},
                       {"size", static_cast<std::int64_t>(bytes_.size())},
                       {"platform", platform},
                       {"arch", arch},
                       {"channel", app::METADATA().value("channel", "")},
                       {"notes", "Локальный выпуск " + version_ + " сети разработки."},
                       {"published_at", utc_time(-std::chrono::hours(1))},
                       {"expires_at", utc_time(std::chrono::hours(24 * 30))}};
    // The signature covers the canonical JSON form of the release object only; the envelope fields
    // around it are not signed.
    const std::string signature = core::ed25519_sign(key_.private_key, core::canonical_json(release));
    return Json{
        {"schema", 2}, {"key_id", key_.key_id}, {"signature", core::base64_encode(signature)}, {"release", release}};
}

}  // namespace korva::devnet
