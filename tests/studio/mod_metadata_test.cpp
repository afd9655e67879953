// What mod JARs built here say about themselves, and how broken or hostile descriptors fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "studio/jar_descriptor.h"
#include "studio/mod_metadata.h"
#include "support/error_text.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::studio {
namespace {

using test::ZipMembers;

// Tests mod_metadata on JARs built during the test. jar() zips members into mod.jar in a temporary
// directory, and jar_bytes writes raw bytes there so that non-zip and tampered archives can be
// tried; each call overwrites the same path. failure() runs the reader on a small stack and
// returns its ValueError message. The expected record lists ids, loaders, dependencies, a flag
// that is set when the jar nests other jars, and a side. The cases cover fabric.mod.json and both
// mods.toml forms, non-zip input, syntax and nesting-depth failures, and a limit on the inflated
// size of a descriptor.
class ModMetadataTest : public ::testing::Test {
protected:
    std::filesystem::path jar(const ZipMembers& members) { return jar_bytes(test::zip_archive(members)); }
    std::filesystem::path jar_bytes(const std::string& bytes) {
        const std::filesystem::path path = dir_ / "mod.jar";
        test::write_text(path, bytes);
        return path;
    }
    std::string failure(const std::filesystem::path& path) {
        return test::value_error_of([&] { test::run_on_small_stack([&] { mod_metadata(path); }); });
    }

    test::TempDir dir_;
};

// provides adds rubidium to the ids, and both depends keys become dependencies.
const char* const FABRIC = R"({"schemaVersion": 1, "id": "sodium", "provides": ["rubidium"],
    "depends": {"fabricloader": ">=0.15", "minecraft": "1.21.1"}, "environment": "client"})";

// The comment's bracket and quote must be ignored, and the single-quoted modId counts. The
// required and mandatory dependencies are kept and the optional jei is dropped. The CLIENT side on
// a dependency does not set the mod's side, which stays unknown.
const char* const NEOFORGE = R"(modLoader = "javafml"
# a comment with [brackets and "quotes
[[mods]]
modId = "create"
[[mods]]
modId = 'ponder'
[[dependencies.create]]
modId = "neoforge"
type = "required"
[[dependencies.create]]
modId = "jei"
type = "optional"
[[dependencies.create]]
modId = "flywheel"
mandatory = true
side = "CLIENT"
)";

TEST_F(ModMetadataTest, DescriptorsOfEachLoaderAreRead) {
    struct Case {
        const char* name;
        ZipMembers members;
        ModMetadata expected;
    };
    // An environment of * or none gives both, an unrecognised one gives unknown, and a descriptor
    // carrying CLIENT or nothing gives unknown. Two descriptors in one jar merge their ids and
    // loaders, and their sides combine to both. A jars array or jarjar metadata sets the flag. A
    // file named fabric.mod.json.bak is not a descriptor, so that jar gives the empty record.
    const Case cases[] = {
        {"fabric",
         {{"fabric.mod.json", FABRIC}},
         {{"sodium", "rubidium"}, {"fabric"}, {"fabricloader", "minecraft"}, false, "client"}},
        {"neoforge",
         {{"META-INF/neoforge.mods.toml", NEOFORGE}},
         {{"create", "ponder"}, {"neoforge"}, {"neoforge", "flywheel"}, false, "unknown"}},
        {"forge with nested jars",
         {{"META-INF/mods.toml", "[[mods]]\nmodId=\"jei\"\n[[dependencies.jei]]\nmodId=\"forge\"\nmandatory=true\n"},
          {"META-INF/jarjar/metadata.json", "{\"jars\": []}"}},
         {{"jei"}, {"forge"}, {"forge"}, true, "unknown"}},
        {"fabric and forge in one jar",
         {{"fabric.mod.json", R"({"id": "both", "environment": "*", "jars": [{"file": "x.jar"}]})"},
          {"META-INF/mods.toml", "[[mods]]\nmodId=\"both_forge\"\n"}},
         {{"both", "both_forge"}, {"fabric", "forge"}, {}, true, "both"}},
        {"fabric without environment",
         {{"fabric.mod.json", R"({"id": "lib"})"}},
         {{"lib"}, {"fabric"}, {}, false, "both"}},
        {"fabric server",
         {{"fabric.mod.json", R"({"id": "s", "environment": "server"})"}},
         {{"s"}, {"fabric"}, {}, false, "server"}},
        {"fabric odd environment",
         {{"fabric.mod.json", R"({"id": "o", "environment": "moon"})"}},
         {{"o"}, {"fabric"}, {}, false, "unknown"}},
        {"no descriptor", {{"assets/readme.txt", "hi"}, {"fabric.mod.json.bak", "{"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mod_metadata(jar(c.members)), c.expected);
    }
}

TEST_F(ModMetadataTest, AFileThatIsNotAZipGivesTheEmptyRecord) {
    // Empty bytes are also not a zip, and they give the empty record rather than an error.
    EXPECT_EQ(mod_metadata(jar_bytes("not a zip at all")), ModMetadata{});
    EXPECT_EQ(mod_metadata(jar_bytes("")), ModMetadata{});
}

TEST_F(ModMetadataTest, BrokenOrDeeplyNestedDescriptorsFailClearly) {
    // Every broken descriptor yields this same message, which ends with the jar's file name.
    const std::string malformed = "Некорректные метаданные мода: mod.jar";
    std::string deep_array = "x = ";
    // 200 nested arrays, deeper than the reader accepts.
    for (int i = 0; i < 200; ++i) deep_array += "[";
    for (int i = 0; i < 200; ++i) deep_array += "]";
    std::string deep_header = "[a";
    // A table header with 200001 dotted segments, and below it a key with as many quoted segments,
    // so nesting is bounded for headers and keys as well as arrays.
    for (int i = 0; i < 200'000; ++i) deep_header += ".a";
    deep_header += "]\n";
    std::string deep_key = "b";
    for (int i = 0; i < 200'000; ++i) deep_key += ".\"b\"";
    deep_key += " = 1\n";
    const std::pair<const char*, ZipMembers> cases[] = {
        {"json syntax", {{"fabric.mod.json", "{\"id\": "}}},
        {"json not an object", {{"fabric.mod.json", "[\"id\"]"}}},
        {"fabric without id", {{"fabric.mod.json", "{\"provides\": [\"x\"]}"}}},
        {"json invalid utf-8", {{"fabric.mod.json", "{\"id\": \"\xff\"}"}}},
        {"deep json", {{"fabric.mod.json", test::deep_json(100'000)}}},
        {"toml syntax", {{"META-INF/mods.toml", "[[mods]\nmodId = "}}},
        {"deep toml array", {{"META-INF/neoforge.mods.toml", deep_array}}},
        {"deep toml header", {{"META-INF/mods.toml", deep_header}}},
        {"deep toml dotted key", {{"META-INF/mods.toml", deep_key}}},
    };
    for (const auto& [name, members] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure(jar(members)), malformed);
    }
}

TEST_F(ModMetadataTest, StringsAndCommentsDoNotHideOrFakeTomlNesting) {
    // Brackets in strings of every form and in comments are not nesting; the closing quotes of a
    // multi-line string may carry content quotes.
    std::string brackets(300, '[');
    // The text holds a comment of 300 brackets, a basic string and a literal string that both
    // contain brackets, a literal multi-line string, and x = """q"""" whose extra closing quote
    // belongs to the content. None of these may count as nesting, and the id keeps its brackets.
    const std::string text = "# " + brackets + "\n[[mods]]\nmodId = \"a" + brackets + "\"\n" + "description = '''" +
                             brackets + "'''\nx = \"\"\"q\"\"\"\"\nlicense = '" + brackets + "'\n";
    EXPECT_EQ(mod_metadata(jar({{"META-INF/mods.toml", text}})).ids, std::set<std::string>{"a" + brackets});

    // A quote that a naive scan would take for the end of a string cannot hide real nesting.
    std::string hidden = "x = \"\"\"a\"b\"\"\"\ny = ";
    for (int i = 0; i < 200; ++i) hidden += "[";
    for (int i = 0; i < 200; ++i) hidden += "]";
    // The 200 nested arrays after the tricky string must still be counted, so parsing fails.
    EXPECT_EQ(failure(jar({{"META-INF/mods.toml", hidden}})), "Некорректные метаданные мода: mod.jar");
}

TEST_F(ModMetadataTest, DescriptorSizeIsBoundedOnWhatItInflatesTo) {
    const std::string too_large = "Слишком большие метаданные мода: mod.jar";
    const std::string head = R"({"id": "big"})";
    // padded fills head with spaces to exactly size bytes, so padded(MAX_DESCRIPTOR_BYTES) sits
    // right on the limit.
    const auto padded = [&](std::int64_t size) { return head + std::string(size - head.size(), ' '); };

    EXPECT_EQ(mod_metadata(jar({{"fabric.mod.json", padded(MAX_DESCRIPTOR_BYTES)}})).ids, std::set<std::string>{"big"});
    // One byte over the limit is refused, while the exact limit above is read.
    EXPECT_EQ(failure(jar({{"fabric.mod.json", padded(MAX_DESCRIPTOR_BYTES + 1)}})), too_large);

    // A header that understates the size does not let a larger descriptor through.
    const std::string lying = test::with_declared_size(
        test::zip_archive({{"fabric.mod.json", padded(64 * 1024 * 1024)}}), "fabric.mod.json", 64);
    EXPECT_EQ(failure(jar_bytes(lying)), too_large);
}

}  // namespace
}  // namespace korva::studio
