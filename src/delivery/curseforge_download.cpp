/*
 * Downloads one file that a CurseForge pack references into staging and checks it before it is
 * kept. attempt opens the download through the allowed hosts and takes the name from the final
 * redirected URL. It streams the body into a staged file, keeping a SHA-256 and, when metadata is
 * needed, a SHA-1. The file must open as a ZIP and match the expected digest, or the API's size
 * and SHA-1. It is then committed as a mod jar or sorted into resource or shader packs.
 * download_reference validates the reference once and retries attempt with pauses.
 */
#include "delivery/curseforge_download.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "core/archive_limits.h"
#include "core/ascii.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/zip_member.h"
#include "delivery/curseforge_endpoints.h"
#include "delivery/curseforge_metadata.h"
#include "delivery/download_name.h"
#include "delivery/owned_files.h"
#include "delivery/pack_zip_kind.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Feeds a second digest beside the one copy_limited keeps.
class DigestingSink final : public core::ByteSink {
public:
    // The extra digest is optional: a null hasher just passes bytes through to inner.
    DigestingSink(core::ByteSink& inner, core::Hasher* digest) : inner_(inner), digest_(digest) {}
    void write(std::string_view bytes) override {
        inner_.write(bytes);
        if (digest_) digest_->update(bytes);
    }

private:
    core::ByteSink& inner_;
    core::Hasher* digest_;
};

// Staged names need not survive a crash: the staging directory is discarded then, and the pack
// file transaction makes its own copies durable. The digest was taken while the bytes arrived,
// and the transaction checks every staged file against it again before copying.
constexpr auto STAGING_SYNC = core::DirectorySync::scratch;

// Refuses a missing, non-integer, zero or negative id with the same error; the value is read twice
// only after the check.
std::int64_t positive_id(const Json& reference, std::string_view key) {
    const Json* value = core::member(reference, key);
    if (!value || !value->is_number_integer() || value->get<std::int64_t>() <= 0)
        throw ValueError(std::string(INVALID_CURSEFORGE_ID));
    return value->get<std::int64_t>();
}

// A file this attempt made under a random name, removed unless it was moved away.
struct ScratchFile {
    fs::path path;
    ~ScratchFile() {
        try {
            if (!path.empty()) core::unlink_file(path, true);
        } catch (...) {
            // Inside the staging directory, which the install removes as a whole.
        }
    }
};

struct Reference {
    std::int64_t project = 0;
    std::int64_t file = 0;
    std::optional<std::string> sha256;  // lower case
};

// One download try. Any exception it throws is caught and retried by download_reference.
ImportedFile attempt(const Reference& reference, const fs::path& staging, const CurseForgeAccess& access) {
    core::HttpRequest request{download_url(reference.project, reference.file),
                              "GET",
                              {{"User-Agent", std::string(CURSEFORGE_USER_AGENT)}},
                              {}};
    const auto response =
        core::open_https(request, CURSEFORGE_DOWNLOAD_TIMEOUT_SECONDS, curseforge_hosts(), access.transport);
    // The name comes from the final address after redirects, not from the request, and later
    // becomes the staged file name.
    const std::string name = download_file_name(response->final_url());
    const std::string lower = core::ascii_lower(name);
    const bool jar = lower.ends_with(".jar");
    if (!jar && !lower.ends_with(".zip"))
        throw ValueError("CurseForge вернул неподдерживаемый файл для fileID " + std::to_string(reference.file));
    std::optional<ExpectedFile> expected;
    // API metadata is fetched only when the pack gives no SHA-256. The name CurseForge reports
    // must then equal the downloaded one.
    if (!reference.sha256) {
        expected = expected_file(reference.project, reference.file, access.api_key, access.transport);
        if (expected->name != name) throw ValueError("Имя файла не совпадает с CurseForge metadata");
    }

    const fs::path mods_path = core::checked_path(staging, "mods");
    // The name is checked as a path under mods before anything is written with it.
    core::checked_path(mods_path, name);
    const core::PinnedDirectory mods(mods_path);
    core::StagedFile part(mods, "curseforge-", ".part");
    core::Hasher sha256;
    std::optional<core::Hasher> sha1;
    if (expected) sha1.emplace(core::Hasher::Algorithm::sha1);
    // SHA-1 is computed only when metadata will be compared; the SHA-256 is always taken by
    // copy_limited.
    DigestingSink sink(part.sink(), sha1 ? &*sha1 : nullptr);
    const std::int64_t size = core::copy_limited(*response, sink, core::MAX_FILE_BYTES, &sha256);
    part.finish(core::ContentSync::scratch);
    std::string digest = sha256.hex_digest();

    // An empty body is never opened, so a zero-byte download is reported as a corrupt JAR.
    core::ZipArchive archive = size > 0 ? core::try_open_zip(part.path()) : nullptr;
    if (!archive) throw IntegrityError(std::string(CORRUPT_JAR) + name);
    // Readability is checked before the digests, so a damaged file fails as corrupt even when a
    // digest was also wrong.
    if (reference.sha256 && digest != *reference.sha256) throw IntegrityError("CurseForge SHA-256 mismatch");
    if (expected && (size != expected->size || sha1->hex_digest() != expected->sha1))
        throw IntegrityError("CurseForge metadata integrity mismatch");
    core::validate_archive(archive.get());

    ImportedFile record{"mods/" + name, size, digest,
                        Json{{"type", "curseforge"}, {"projectId", reference.project}, {"fileId", reference.file}}};
    // A jar stays in mods under its downloaded name; the archive is closed first so the staged
    // file can be renamed.
    if (jar) {
        archive.reset();
        part.commit(name, std::nullopt, STAGING_SYNC);
        return record;
    }
    const PackZipShape shape = pack_zip_shape(archive.get(), name);
    // Any ZIP that is not a resource pack goes to shaderpacks.
    const std::string folder = shape.kind == PackZipKind::resource_pack ? "resourcepacks" : "shaderpacks";
    record.path = folder + "/" + name;
    const fs::path target = core::checked_path(staging, record.path);
    const core::PinnedDirectory target_directory(target.parent_path(), true);
    // A shader pack with a leading folder is rewritten without it, so the recorded size and digest
    // are recomputed from the new bytes.
    if (shape.kind == PackZipKind::shader_pack && !shape.prefix.empty()) {
        ScratchFile repacked{mods_path / ("curseforge-" + core::random_hex(12) + ".part")};
        repack_without_prefix(archive.get(), shape.prefix, staging, repacked.path);
        archive.reset();
        record.sha256 = sha256_in(mods, core::utf8_of(repacked.path.filename()));
        record.size = size_in(mods, core::utf8_of(repacked.path.filename()));
        core::replace_file(repacked.path, target, record.sha256);
        // Clearing the path stops ScratchFile's destructor from deleting the file just moved to
        // the target.
        repacked.path.clear();
        return record;
    }
    archive.reset();
    part.commit_into(target_directory, name, std::nullopt, STAGING_SYNC);
    return record;
}

Reference parse_reference(const Json& reference) {
    Reference out{positive_id(reference, "projectID"), positive_id(reference, "fileID"), std::nullopt};
    if (const Json* expected = core::member(reference, "sha256")) {
        if (!expected->is_string() || !core::is_hex(core::ascii_lower(expected->get<std::string>()), 64))
            throw ValueError("Некорректный ожидаемый SHA-256 CurseForge");
        out.sha256 = core::ascii_lower(expected->get<std::string>());
    }
    return out;
}

}  // namespace

// A file whose size cannot be read, or that is empty, is never opened and counts as unreadable.
bool is_readable_zip(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return !error && size > 0 && core::try_open_zip(file) != nullptr;
}

ImportedFile download_reference(const Json& reference, const fs::path& staging, const CurseForgeAccess& access) {
    // Parsing happens outside the retry loop, so a bad reference fails at once instead of three
    // times.
    const Reference parsed = parse_reference(reference);
    const fs::path mods = core::checked_path(staging, "mods");
    core::PinnedDirectory(mods, true);
    // Room for one maximum-size file is demanded before the first try.
    core::ensure_space(mods, core::MAX_FILE_BYTES);
    std::string last_error;
    // Three tries. A failure after the first waits CURSEFORGE_PAUSES[0] (1 s), after the second
    // [1] (3 s), and the third breaks out without waiting.
    for (int attempt_number = 1; attempt_number <= CURSEFORGE_ATTEMPTS; ++attempt_number) {
        try {
            return attempt(parsed, staging, access);
        } catch (const std::exception& error) {
            last_error = error.what();
        }
        if (attempt_number == CURSEFORGE_ATTEMPTS) break;
        const auto pause = CURSEFORGE_PAUSES[static_cast<std::size_t>(attempt_number - 1)];
        if (access.sleep)
            access.sleep(pause);
        else
            std::this_thread::sleep_for(pause);
    }
    // Only the last attempt's message is reported; earlier ones are overwritten.
    throw RuntimeError("Не удалось загрузить CurseForge fileID " + std::to_string(parsed.file) + ": " + last_error);
}

}  // namespace korva::delivery
