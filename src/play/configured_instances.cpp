// The store of the player's own instances as the play flow sees it: under the storage root that
// the configuration names when the call comes (the player may have moved it since the start).

#include "app/config.h"
#include "app/storage_root.h"
#include "core/errors.h"
#include "instances/instance_store.h"
#include "play/services.h"

namespace korva::play {

namespace fs = std::filesystem;

namespace {

// Adapts the instance service to the play flow's UserInstanceStore. It keeps only the
// configuration file and the data directory, and it opens a fresh service on every call, so each
// call uses the storage root configured at that moment.
class ConfiguredInstances final : public UserInstanceStore {
public:
    ConfiguredInstances(fs::path config_file, fs::path app_data_dir)
        : config_file_(std::move(config_file)), app_data_dir_(std::move(app_data_dir)) {}

    UserInstance load(const std::string& instance_id) override {
        // The record and its directory come from the same service, so both use one root even if
        // the configuration changes between calls.
        const instances::InstanceService store = service();
        const instances::UserInstance record = store.load(instance_id);
        UserInstance instance;
        instance.id = record.id;
        // The directory comes from the service's path for the id, not from the record.
        instance.directory = store.path_for(instance_id);
        instance.minecraft_version = record.minecraft_version;
        instance.loader = record.loader;
        instance.loader_version = record.loader_version;
        instance.memory_mb = record.memory_mb;
        instance.min_memory_mb = record.min_memory_mb;
        instance.java_path = record.java_path;
        instance.java_major = record.java_major;
        instance.jvm_args = record.jvm_args;
        instance.resolution_width = record.resolution_width;
        instance.resolution_height = record.resolution_height;
        return instance;
    }

    void record_launch(const std::string& instance_id, const core::Json& fields) override {
        // The fields are applied inside the service's update callback. An unknown key, or a value
        // of the wrong JSON type, throws out of the callback and out of this call.
        service().update(instance_id, [&fields](instances::UserInstance& record) {
            for (auto it = fields.begin(); it != fields.end(); ++it) apply(record, it.key(), it.value());
        });
    }

    std::shared_ptr<void> hold_while_running(const std::string& instance_id) override {
        // Returns mark_running's result as it is, held as shared_ptr<void>.
        return service().mark_running(instance_id);
    }

private:
    // Maps one launch-record key to its field. get<> throws when the JSON value has another type,
    // for example a string given for last_exit_code, and any key not listed here is rejected with
    // ValueError.
    static void apply(instances::UserInstance& record, const std::string& key, const core::Json& value) {
        if (key == "last_launch")
            record.last_launch = value.get<std::string>();
        else if (key == "last_test_launch")
            record.last_test_launch = value.get<std::string>();
        else if (key == "last_exit_code")
            record.last_exit_code = value.get<std::int64_t>();
        else if (key == "last_test_exit_code")
            record.last_test_exit_code = value.get<std::int64_t>();
        else if (key == "last_game_duration")
            record.last_game_duration = value.get<double>();
        else if (key == "last_test_duration")
            record.last_test_duration = value.get<double>();
        else
            throw ValueError("Unknown launch record field: " + key);
    }

    // Reads the configuration file anew on each call. configured_storage_root picks the root from
    // that file and the app data directory, and user instances live in USER_INSTANCES_DIR below
    // that root.
    instances::InstanceService service() const {
        const core::Json config = app::load_config(config_file_);
        return instances::InstanceService(app::configured_storage_root(config, app_data_dir_) /
                                          app::USER_INSTANCES_DIR);
    }

    fs::path config_file_;
    fs::path app_data_dir_;
};

}  // namespace

// The store holds only the two paths; nothing is read until its first call.
std::shared_ptr<UserInstanceStore> configured_instance_store(fs::path config_file, fs::path app_data_dir) {
    return std::make_shared<ConfiguredInstances>(std::move(config_file), std::move(app_data_dir));
}

}  // namespace korva::play
