// instance.json as the store reads and writes it: both schemas, the refusals, and the field order
// of what it writes.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "instances/instance_record.h"

namespace korva::instances {
namespace {

using core::Json;

// Builds the four fields a record cannot do without, then lays every key of extra over them, so a
// case can add or replace one field without rewriting the rest.
Json minimal(Json extra = Json::object()) {
    Json doc = {{"id", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"},
                {"name", "Мой мир"},
                {"minecraft_version", "1.21.1"},
                {"loader", "fabric"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) doc[it.key()] = it.value();
    return doc;
}

// A complete mod entry with the five fields a record must carry. The sha512 has 128 hex
// characters, the length of a SHA-512 digest in hex.
const Json MOD = {{"project_id", "local:a.jar"},
                  {"version_id", "local:0123456789abcdef"},
                  {"name", "a"},
                  {"filename", "a.jar"},
                  {"sha512", std::string(128, 'a')}};

TEST(InstanceRecord, ReadsBothSchemasAndWritesTheCurrentOneInFieldOrder) {
    std::int64_t schema = 0;
    // Gives first-schema input: camelCase keys and a memory size written as a string, which
    // reading has to convert.
    Json old = minimal({{"schemaVersion", 1}, {"installedMods", Json::array({MOD})}, {"memory_mb", "6144"}});
    // The schema found in the file goes to the out-parameter, while the returned record is raised
    // to schema 2. The enabled, instance_type and state fields that the first schema lacks get
    // their defaults.
    UserInstance record = record_from_json(old, &schema);
    EXPECT_EQ(schema, 1);
    EXPECT_EQ(record.schema_version, 2);
    EXPECT_EQ(record.memory_mb, 6144);
    ASSERT_EQ(record.installed_mods.size(), 1u);
    EXPECT_TRUE(record.installed_mods[0].enabled);
    EXPECT_EQ(record.instance_type, "custom");
    EXPECT_EQ(record.state, "ready");

    record_from_json(minimal(), &schema);
    EXPECT_EQ(schema, 1);  // no schema key at all is the first schema

    // Sets non-default run results so the written record carries real values, while the
    // test-launch fields stay unset.
    record.last_exit_code = 0;
    record.last_game_duration = 12.5;
    const Json written = record_json(record);
    std::vector<std::string> keys;
    // Collects the keys in the order the written object yields them. The expected list pins that
    // whole order, including keys still at their defaults.
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected = {"id",
                                               "name",
                                               "minecraft_version",
                                               "loader",
                                               "loader_version",
                                               "memory_mb",
                                               "min_memory_mb",
                                               "java_path",
                                               "jvm_args",
                                               "created_at",
                                               "updated_at",
                                               "icon",
                                               "state",
                                               "installed_mods",
                                               "schema_version",
                                               "java_major",
                                               "install_path",
                                               "banner",
                                               "instance_type",
                                               "last_launch",
                                               "last_exit_code",
                                               "last_game_duration",
                                               "last_test_launch",
                                               "last_test_exit_code",
                                               "last_test_duration",
                                               "resolution_width",
                                               "resolution_height"};
    EXPECT_EQ(keys, expected);
    // Each written mod has seven fields, two more than MOD supplied, so fields defaulted on
    // reading such as enabled are written out.
    EXPECT_EQ(written["installed_mods"][0].size(), 7u);
    // A test launch that never happened is written as an explicit null rather than left out.
    EXPECT_TRUE(written["last_test_exit_code"].is_null());
    // Reading the written document gives back an equal record, so a current-schema write and read
    // lose nothing.
    EXPECT_EQ(record_from_json(written), record);
}

// Each refusal must raise ValueError with an exact message, and the message names the field at
// fault.
TEST(InstanceRecord, RefusesWhatIsNoRecord) {
    struct Case {
        const char* name;
        Json document;
        std::string message;
    };
    // An unknown key inside a mod is reported with its full path installed_mods.url. A missing
    // digest is reported by its bare field name.
    Json extra_key = MOD;
    extra_key["url"] = "https://example.invalid";
    Json missing_sha = MOD;
    missing_sha.erase("sha512");
    // A schema above 2 is refused with its number rather than read partly. A wrong JSON type for a
    // field counts the same as a missing field.
    const Case cases[] = {
        {"newer schema", minimal({{"schema_version", 3}}), "Схема сборки 3 новее поддерживаемой 2"},
        {"no object", Json::array(), "Некорректная запись сборки: не объект JSON"},
        {"no loader",
         [] {
             Json d = minimal();
             d.erase("loader");
             return d;
         }(),
         "Некорректная запись сборки: loader"},
        {"schema not a number", minimal({{"schema_version", "two"}}), "Некорректная запись сборки: schema_version"},
        {"mod with an unknown key", minimal({{"installed_mods", Json::array({extra_key})}}),
         "Некорректная запись сборки: installed_mods.url"},
        {"mod without its digest", minimal({{"installed_mods", Json::array({missing_sha})}}),
         "Некорректная запись сборки: sha512"},
        {"memory of the wrong kind", minimal({{"memory_mb", Json::array()}}), "Некорректная запись сборки: memory_mb"},
    };
    // A case that returns normally is recorded as a failure. An exception other than ValueError is
    // not caught here and fails the test on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            record_from_json(c.document);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(InstanceRecord, IdsHaveTheirOneForm) {
    const std::string id = new_instance_id();
    EXPECT_NO_THROW(check_instance_id(id));
    // Position 14 of the 8-4-4-4-12 form is the UUID version digit, so new ids are version-4
    // UUIDs, and the next line expects two calls to differ.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(new_instance_id(), id);
    // A truncated id, upper-case hex, an id with a path prefix and an empty string are all
    // refused, so only the lower-case canonical form passes.
    for (const std::string& bad : {id.substr(1), std::string("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"),
                                   std::string("../") + id.substr(3), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(check_instance_id(bad), ValueError);
    }
}

}  // namespace
}  // namespace korva::instances
