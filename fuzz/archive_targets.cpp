// The archives a player or a pack host hands the launcher, and the control plane's answers, as the
// fuzz targets drive them (see fuzz/targets.h).

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include "core/errors.h"
#include "core/json.h"
#include "delivery/archive_extract.h"
#include "delivery/state_layout.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "instances/instance_store.h"
#include "instances/transfer_service.h"
#include "services/control_plane_client.h"
#include "services/remote_review.h"
#include "services/remote_submissions.h"
#include "services/remote_tech.h"
#include "services/upload_session.h"

namespace korva::fuzz {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The folder of this process for the archive targets. Each input works in a fresh folder "run"
// below it; nothing else may ever appear there.
const fs::path& archive_root() {
    static const ProcessFolder root("archives");
    return root.path();
}

// An empty run folder holding `bytes` as the file `archive_name`; answers the folder.
fs::path fresh_run(std::string_view archive_name, std::string_view bytes) {
    const fs::path run = archive_root() / "run";
    fs::remove_all(run);
    fs::create_directories(run);
    std::ofstream(run / archive_name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return run;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Nothing was written beside the run folder nor beside what it was given, and it goes again.
void check_run_folder(const fs::path& run, const std::set<std::string>& expected) {
    fault_unless(names_in(archive_root()) == std::set<std::string>{"run"});
    fault_unless(names_in(run) == expected);
    fs::remove_all(run);
}

}  // namespace

void fuzz_instance_archive(std::string_view bytes) {
    const fs::path run = fresh_run("instance.zip", bytes);
    const instances::InstanceService store(run / "store");
    const instances::InstanceTransferService transfer(store);
    bool imported = false;
    refusals_of<ValueError, StorageError>([&] {
        transfer.import_zip(run / "instance.zip");
        imported = true;
    });
    // A refused archive leaves no instance behind.
    fault_unless(imported || store.list().empty());
    check_run_folder(run, {"instance.zip", "store"});
}

void fuzz_pack_archive(std::string_view bytes) {
    const fs::path run = fresh_run("pack.zip", bytes);
    const fs::path game_dir = run / "game";
    const fs::path state_dir = game_dir / delivery::STATE_DIR;
    fs::create_directories(state_dir / "staging");
    refusals_of<ValueError, StorageError>(
        [&] { delivery::unpack_archive(run / "pack.zip", game_dir, state_dir / "staging"); });
    // Everything the archive brings lands in the staging folder.
    fault_unless(names_in(game_dir) == std::set<std::string>{std::string(delivery::STATE_DIR)});
    fault_unless(names_in(state_dir) == std::set<std::string>{"staging"});
    check_run_folder(run, {"pack.zip", "game"});
}

void fuzz_control_plane(std::string_view bytes) {
    // The same body as an error answer: a refusal is made of anything.
    services::control_plane_refusal(400, bytes);
    Json answer;
    try {
        answer = services::control_plane_answer(bytes);
    } catch (const ValueError&) {
        return;
    } catch (const services::RemotePublishingError&) {
        return;
    }
    // Every reader of an answer on it, each refusing on its own.
    const auto reader = [](auto&& body) { refusals_of<ValueError, services::RemotePublishingError>(body); };
    reader([&] { services::granted_capabilities(answer); });
    reader([&] { services::review_inbox_of(answer); });
    reader([&] { services::submission_list_of(answer); });
    reader([&] { services::submission_of(answer); });
    reader([&] { services::audit_events_of(answer); });
    // An upload session for files of a few sizes, and the parts it holds: what the parts loop
    // sizes itself by stays within its bounds.
    for (const std::int64_t file_size : {std::int64_t{0}, std::int64_t{1}, services::MAX_UPLOAD_PART_SIZE + 1,
                                         std::numeric_limits<std::int64_t>::max()}) {
        const std::optional<services::UploadSession> session = services::read_upload_session(answer, file_size);
        if (!session) continue;
        fault_unless(session->part_size >= services::MIN_UPLOAD_PART_SIZE &&
                     session->part_size <= services::MAX_UPLOAD_PART_SIZE &&
                     session->part_count <= services::MAX_UPLOAD_PARTS && !session->id.empty());
        for (const auto& [number, digest] : services::held_upload_parts(answer, session->part_count))
            fault_unless(number >= 1 && number <= session->part_count);
    }
}

}  // namespace korva::fuzz
