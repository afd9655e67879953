#pragma once
// The launcher's own update service: "/api/launcher/update" on the service host answers, for the
// platform and architecture asked, with an envelope signed by the stand-in's release key for a
// release newer than the launcher it was built with, and the public site serves the release
// file: the launcher executable of this build with a line naming the release appended, so it
// runs as the launcher and its digest differs from the one running. Publishing offers a newer
// release still.

#include <filesystem>
#include <mutex>
#include <string>

#include "core/json.h"
#include "devnet/signing_key.h"
#include "support/tls_bench.h"

namespace korva::devnet {

inline constexpr const char* UPDATE_PATH = "/api/launcher/update";
inline constexpr const char* RELEASE_FILES_PATH = "/download/releases/";

class UpdateService {
public:
    // `launcher` is the executable a release is made of; a missing one makes releases of the
    // appended line alone (enough for the check and the download, not for running them).
    UpdateService(test::TlsHost& service, test::TlsHost& site, const std::filesystem::path& data_dir,
                  std::filesystem::path launcher);

    const SigningKey& key() const { return key_; }
    // The release offered now, and publishing the next one (its version).
    std::string version() const;
    std::string publish();

private:
    core::Json envelope(const std::string& platform, const std::string& arch) const;
    void make_release();

    std::string site_host_;
    std::filesystem::path launcher_;
    SigningKey key_;
    mutable std::mutex mutex_;
    int number_ = 1;
    std::string version_;
    std::string bytes_;
    std::string sha256_;
};

// The version `steps` patch numbers above `version` ("0.1.0", 2 → "0.1.2"; "v1.2.3.4", 1 →
// "1.2.3.5").
std::string later_version(const std::string& version, int steps);

}  // namespace korva::devnet
