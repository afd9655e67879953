/*
 * Fetches a signed world catalogue, verifies it, checks that it has not gone back against the
 * stored history, records it and returns its worlds. cached_catalogue_validator applies the same
 * signature check and a rollback check against the state file to a cached envelope.
 * FallbackWorldCatalogueRepository tries the remote, cached and built-in sources in that order,
 * passing over failures that only mean a source is unavailable.
 */
#include "services/remote_world_catalogue.h"

#include <utility>

#include "core/errors.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/origin.h"
#include "services/catalogue_history.h"
#include "services/control_plane_client.h"

namespace korva::services {
namespace {

std::vector<core::Json> worlds_of(const core::Json& envelope) {
    // Both members are required; list_worlds reaches this only after verify_catalogue_envelope has
    // accepted the envelope.
    const core::Json& worlds = envelope.at("catalogue").at("worlds");
    return {worlds.begin(), worlds.end()};
}

// Failures that say a source has nothing to give now, as opposed to faults in the launcher.
bool source_unavailable(const Error& error) {
    // These error types always count as unavailable; any other Error counts only when its kind is
    // network or storage.
    if (dynamic_cast<const ValueError*>(&error) || dynamic_cast<const UrlError*>(&error) ||
        dynamic_cast<const TimeoutError*>(&error) || dynamic_cast<const FileSystemError*>(&error) ||
        dynamic_cast<const RemotePublishingError*>(&error))
        return true;
    return error.kind() == ErrorKind::network || error.kind() == ErrorKind::storage;
}

}  // namespace

RemoteWorldCatalogueRepository::RemoteWorldCatalogueRepository(std::string catalogue_url, TrustedCatalogueKeys keys,
                                                               std::filesystem::path state_file,
                                                               std::filesystem::path cache_file,
                                                               core::TransportOptions transport)
    : url_(std::move(catalogue_url)),
      keys_(std::move(keys)),
      state_file_(std::move(state_file)),
      cache_file_(std::move(cache_file)),
      transport_(std::move(transport)) {
    // The result is discarded: the call is made for its checks on the URL, which then run at
    // construction, before any fetch.
    core::origin(url_);
}

core::Json RemoteWorldCatalogueRepository::fetch() const {
    core::HttpRequest request;
    request.url = url_;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", std::string(CATALOGUE_USER_AGENT)}};
    // No host list: the request and every redirect hop stay on the catalogue's origin.
    auto response = core::open_https(request, CATALOGUE_TIMEOUT_SECONDS, std::nullopt, transport_);
    return core::parse_json(core::read_limited(*response, MAX_CATALOGUE_RESPONSE_BYTES));
}

std::vector<core::Json> RemoteWorldCatalogueRepository::list_worlds() {
    const core::Json envelope = fetch();
    // The order matters: verification, then the progress check, then recording. An envelope that
    // fails either check is never recorded.
    const std::int64_t sequence = verify_catalogue_envelope(envelope, keys_, unix_seconds_now());
    check_catalogue_progress(read_catalogue_history(state_file_, cache_file_, keys_), envelope.at("catalogue"),
                             sequence);
    record_catalogue(state_file_, cache_file_, envelope, sequence);
    return worlds_of(envelope);
}

CachedCatalogueRepository<core::Json>::Validator cached_catalogue_validator(TrustedCatalogueKeys keys,
                                                                            std::filesystem::path state_file) {
    return [keys = std::move(keys), state_file = std::move(state_file)](const core::Json& envelope) {
        const std::int64_t sequence = verify_catalogue_envelope(envelope, keys, unix_seconds_now());
        // A cached envelope whose sequence is below the stored state is refused; an equal sequence
        // passes.
        if (sequence < read_catalogue_state(state_file)) throw ValueError("Catalogue rollback is forbidden");
        return worlds_of(envelope);
    };
}

FallbackWorldCatalogueRepository::FallbackWorldCatalogueRepository(Source remote, Source cached, Source built_in)
    : sources_{std::move(remote), std::move(cached), std::move(built_in)} {}

std::vector<core::Json> FallbackWorldCatalogueRepository::list_worlds() {
    // Null sources are skipped, and an empty list falls through to the next source. If every
    // source is empty or unavailable, the result is an empty list.
    for (const Source& source : sources_) {
        if (!source) continue;
        try {
            std::vector<core::Json> worlds = source->list_worlds();
            if (!worlds.empty()) return worlds;
        } catch (const Error& error) {
            // Any other error is rethrown and ends the chain, so a launcher fault is not hidden
            // behind a later source.
            if (!source_unavailable(error)) throw;
        }
    }
    return {};
}

}  // namespace korva::services
