#pragma once
// The signed world catalogue from the network's service, and the chain of catalogue sources
// that falls back from it to the last accepted catalogue and then to the built-in one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/deployment.h"
#include "core/json.h"
#include "core/transport_options.h"
#include "services/catalogue_envelope.h"
#include "services/world_catalogue.h"

namespace korva::services {

// The catalogue lives on the network's service host.
inline const std::string CATALOGUE_URL =
    "https://" + std::string(app::deployment::PRIMARY_SERVICE_HOST) + "/api/v1/catalogue";

inline constexpr std::string_view CATALOGUE_USER_AGENT = "KORVA-Launcher/0.9.24";
inline constexpr double CATALOGUE_TIMEOUT_SECONDS = 15.0;
inline constexpr std::int64_t MAX_CATALOGUE_RESPONSE_BYTES = std::int64_t{2} * 1024 * 1024;

using JsonCatalogueSource = WorldCatalogueRepository<core::Json>;

// Fetches the envelope (GET, no credentials of any kind), verifies it with
// verify_catalogue_envelope at the current time, refuses it when it does not follow the
// machine's history (check_catalogue_progress), records it, and answers its worlds. A refused
// catalogue leaves the state and cache files as they were. Throws the transport's errors
// (UrlError, HttpError, TimeoutError), ValueError for a body over MAX_CATALOGUE_RESPONSE_BYTES
// or not JSON, the verification and history errors, and FileSystemError from the writes.
class RemoteWorldCatalogueRepository : public JsonCatalogueSource {
public:
    // Throws ValueError when the URL fails the origin policy.
    RemoteWorldCatalogueRepository(std::string catalogue_url, TrustedCatalogueKeys keys,
                                   std::filesystem::path state_file, std::filesystem::path cache_file,
                                   core::TransportOptions transport = {});

    std::vector<core::Json> list_worlds() override;

private:
    core::Json fetch() const;

    std::string url_;
    TrustedCatalogueKeys keys_;
    std::filesystem::path state_file_;
    std::filesystem::path cache_file_;
    core::TransportOptions transport_;
};

// The validator for a CachedCatalogueRepository<core::Json> over the remote source's cache
// file: the cached envelope must verify as a fetched one would (validity window included) and
// must not be older than the state file's sequence. Answers the worlds; throws otherwise.
CachedCatalogueRepository<core::Json>::Validator cached_catalogue_validator(TrustedCatalogueKeys keys,
                                                                            std::filesystem::path state_file);

// Asks the remote, the cached and the built-in source in turn and answers the first non-empty
// list, or an empty one. A source that fails with bad data (ValueError), an unreachable or
// refusing service (UrlError, TimeoutError), a file error (FileSystemError) or any other
// error of network or storage kind counts as empty; any other failure passes to the caller.
class FallbackWorldCatalogueRepository : public JsonCatalogueSource {
public:
    using Source = std::shared_ptr<JsonCatalogueSource>;

    FallbackWorldCatalogueRepository(Source remote, Source cached, Source built_in);

    std::vector<core::Json> list_worlds() override;

private:
    std::vector<Source> sources_;
};

}  // namespace korva::services
