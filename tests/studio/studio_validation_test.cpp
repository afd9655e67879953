// Validating a creator project for a client or server pack, and the report built on it.

#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "studio/studio_fixture.h"
#include "support/error_text.h"

namespace korva::studio {
namespace {

using core::Json;

// A project whose one mod, the Fabric API, is valid for both packs.
class ValidProject : public test_fixture::StudioProject {
public:
    // api.jar declares environment * and is classified both, so the untouched project validates
    // clean for either pack.
    ValidProject() {
        add_fabric_mod("api.jar", "fabric-api", "\"environment\": \"*\"");
        save_project([](Json& project) { project["mod_sides"] = Json{{"api.jar", "both"}}; });
    }
    // Only a path under art/ is built; no file is created, which the missing-icon case relies on.
    std::string art(const std::string& name) { return core::utf8_of(dir_ / "art" / name); }
    void set_version(const std::string& version) {
        save_project([&](Json& project) { project["version"] = version; });
    }
};

// Each case builds a fresh project, applies one change and compares validate's whole ordered list
// of messages.
TEST(StudioValidation, EachProblemOfAProjectIsNamed) {
    using P = ValidProject;
    struct Case {
        const char* name;
        std::function<void(P&)> arrange;
        std::vector<std::string> expected;
        // Cases check the client pack unless they set this flag.
        bool server = false;
    };
    // A version needs three numeric parts, with pre-release and build suffixes allowed; a blank
    // one gives the required-field and format messages, in that order. max_players is accepted
    // from 1 to 100000, and a 23-digit value is refused like any other out-of-range number.
    const Case cases[] = {
        {"valid", [](P&) {}, {}},
        {"two-part version", [](P& p) { p.set_version("1.2"); }, {"Версия проекта должна иметь формат 1.2.3"}},
        {"prefixed version", [](P& p) { p.set_version("v1.2.3"); }, {"Версия проекта должна иметь формат 1.2.3"}},
        {"pre-release", [](P& p) { p.set_version("1.2.3-beta.1"); }, {}},
        {"build suffix", [](P& p) { p.set_version("1.2.3+build5"); }, {}},
        {"empty version",
         [](P& p) { p.set_version(" "); },
         {"Название и версия обязательны", "Версия проекта должна иметь формат 1.2.3"}},
        {"accent short", [](P& p) { p.metadata("accent", "#4aa8f"); }, {"Акцент должен иметь формат #RRGGBB"}},
        {"accent without #", [](P& p) { p.metadata("accent", "4aa8ff"); }, {"Акцент должен иметь формат #RRGGBB"}},
        {"accent", [](P& p) { p.metadata("accent", "#4aa8ff"); }, {}},
        {"no players", [](P& p) { p.metadata("max_players", "0"); }, {"Некорректное число игроков"}},
        {"too many players", [](P& p) { p.metadata("max_players", "100001"); }, {"Некорректное число игроков"}},
        {"huge player count",
         [](P& p) { p.metadata("max_players", "99999999999999999999999"); },
         {"Некорректное число игроков"}},
        {"most players", [](P& p) { p.metadata("max_players", "100000"); }, {}},
        {"java of another major",
         [](P& p) { p.store_.update(p.id_, [](auto& instance) { instance.java_major = 17; }); },
         {"Для Minecraft 1.21.1 требуется Java 21"}},
        {"snapshot version",
         [](P& p) { p.store_.update(p.id_, [](auto& instance) { instance.minecraft_version = "24w14a"; }); },
         {"Для этой версии Minecraft укажите java_major в профиле сборки"}},
        {"unknown loader",
         [](P& p) { p.store_.update(p.id_, [](auto& instance) { instance.loader = "quilt"; }); },
         {"Неизвестный загрузчик", "Fabric-мод в другой сборке: api.jar"}},
        {"no loader version",
         [](P& p) { p.store_.update(p.id_, [](auto& instance) { instance.loader_version.clear(); }); },
         {"Не указана версия загрузчика"}},
        {"java not named java",
         [](P& p) {
             // The file exists; it is refused because of its name.
             p.write("tools/node", "");
             p.store_.update(p.id_,
                             [&](auto& instance) { instance.java_path = core::utf8_of(p.home_ / "tools/node"); });
         },
         {"Указанный Java executable не найден"}},
        {"banner of another kind",
         [](P& p) { p.presentation("banner", P::picture(p.dir_ / "art/b.gif", 160, 90)); },
         {"Некорректный ресурс: banner"}},
        {"missing icon", [](P& p) { p.presentation("icon", p.art("none.png")); }, {"Некорректный ресурс: icon"}},
        {"unknown key",
         [](P& p) { p.presentation("trailer", P::picture(p.dir_ / "art/t.png", 16, 9)); },
         {"Некорректный ресурс: trailer"}},
        {"huge poster",
         [](P& p) {
             p.presentation("poster", P::picture(p.dir_ / "art/poster.png", 16, 9));
             // Growing the file to 33 MiB keeps its PNG start but makes it too large for a
             // presentation resource.
             std::filesystem::resize_file(p.dir_ / "art/poster.png", 33 * 1024 * 1024);
         },
         {"Слишком большой ресурс: poster"}},
        {"broken icon",
         [](P& p) {
             // A PNG signature followed by garbage, so the picture cannot be decoded.
             test::write_text(p.dir_ / "art/icon.png", "\x89PNG but not really");
             p.presentation("icon", p.art("icon.png"));
         },
         {"Изображение повреждено или слишком велико: icon"}},
        {"empty video",
         [](P& p) {
             test::write_text(p.dir_ / "art/clip.mp4", "");
             p.presentation("video", p.art("clip.mp4"));
         },
         {"Видео пустое или не читается"}},
        {"mod file gone", [](P& p) { std::filesystem::remove(p.home_ / "mods/api.jar"); }, {"Нет файла: api.jar"}},
        {"duplicate mod id",
         [](P& p) { p.add_fabric_mod("api-copy.jar", "fabric-api"); },
         {"Дублирующийся mod ID: fabric-api"}},
        {"one project twice",
         [](P& p) {
             p.add_fabric_mod("api-0.92.jar", "fabric-api-old");
             // Every installed mod gets the same project id and name, so two jars with different
             // mod ids count as one project twice.
             p.store_.update(p.id_, [](auto& instance) {
                 for (auto& mod : instance.installed_mods) {
                     mod.project_id = "P7dR8mSH";
                     mod.name = "Fabric API";
                 }
             });
         },
         {"Дубликат проекта: Fabric API"}},
        {"disabled duplicate",
         [](P& p) {
             // A disabled copy with the same mod id raises no duplicate.
             p.add_mod("old.jar", {{"fabric.mod.json", test_fixture::fabric_mod("fabric-api")}}, false);
         },
         {}},
        {"missing dependencies",
         [](P& p) {
             // fabricloader counts as present; indium and iris are reported in declaration order.
             p.add_fabric_mod("sodium.jar", "sodium",
                              R"("depends": {"fabricloader": "*", "indium": "*", "iris": "*"})");
         },
         {"sodium.jar — отсутствуют зависимости: indium, iris"}},
        {"missing dependency beside a nested jar",
         [](P& p) {
             p.add_fabric_mod("sodium.jar", "sodium", R"("depends": {"indium": "*"})");
             // A nested jar named indium.jar in another mod satisfies sodium's dependency.
             p.add_fabric_mod("bundle.jar", "bundle", R"("jars": [{"file": "META-INF/jars/indium.jar"}])");
         },
         {}},
        {"neoforge mod in fabric",
         [](P& p) {
             p.add_mod("n.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"n\"\n"}});
         },
         {"NeoForge-мод в другой сборке: n.jar"}},
        {"broken descriptor",
         [](P& p) {
             // The message wraps the mod reader's own error.
             p.add_mod("b.jar", {{"fabric.mod.json", "{"}});
         },
         {"Повреждены метаданные b.jar: Некорректные метаданные мода: b.jar"}},
        {"unknown side in a server pack",
         [](P& p) { p.add_fabric_mod("x.jar", "x"); },
         {"Укажите сторону мода: x.jar"},
         true},
        {"unknown side in a client pack", [](P& p) { p.add_fabric_mod("x.jar", "x"); }, {}},
        {"client mod left out of a server pack",
         [](P& p) {
             // The descriptor is broken, but the jar is classified client, so the server-pack
             // check raises no error about it.
             p.add_mod("hud.jar", {{"fabric.mod.json", "{"}});
             p.studio_.classify(p.id_, {"hud.jar"}, "client");
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P project;
        c.arrange(project);
        EXPECT_EQ(project.studio_.validate(project.id_, c.server), c.expected);
    }
}

// validate must throw, not report an issue, when a directory link sits inside config.
TEST(StudioValidation, ALinkInThePackFoldersFailsTheValidation) {
    ValidProject project;
    std::filesystem::create_directories(project.dir_ / "elsewhere");
    std::filesystem::create_directory_symlink(project.dir_ / "elsewhere", project.home_ / "config" / "linked");
    EXPECT_NE(test::value_error_of([&] { project.studio_.validate(project.id_, false); }), "no error");
}

// The report starts with the ready INFO line. It warns about nested jars and unknown source for
// bundle.jar, and about the large video. It warns about the aspect of the 1000×800 icon and the
// square banner; the 1920×1080 poster draws no warning.
TEST(StudioValidation, TheReportAddsWarningsAboutSourcesNestingVideoAndPictures) {
    ValidProject project;
    project.add_fabric_mod("bundle.jar", "bundle", R"("jars": [{"file": "META-INF/jars/x.jar"}])");
    // Only bundle.jar is expected to draw the unknown-source warning.
    project.store_.update(project.id_, [](auto& instance) {
        for (auto& mod : instance.installed_mods)
            if (mod.filename == "bundle.jar") mod.project_id.clear();
    });
    const std::filesystem::path art = project.dir_ / "art";
    project.presentation("icon", ValidProject::picture(art / "icon.png", 1000, 800));
    project.presentation("banner", ValidProject::picture(art / "banner.png", 1000, 1000));
    project.presentation("poster", ValidProject::picture(art / "poster.png", 1920, 1080));
    test::write_text(art / "trailer.webm", "x");
    // 300 MiB plus 700 KiB is about 300.7 MiB, which the report shows as 301 МБ.
    std::filesystem::resize_file(art / "trailer.webm", std::int64_t{300} * 1024 * 1024 + 700 * 1024);
    project.presentation("video", project.art("trailer.webm"));

    const std::vector<ValidationIssue> expected = {
        {"INFO", "Minecraft 1.21.1 · Fabric готов к тестовому запуску", ""},
        {"WARNING", "bundle.jar: вложенные зависимости не проверены полностью", "Открыть файл мода"},
        {"WARNING", "bundle.jar: источник и лицензия неизвестны", "Проверить metadata перед review"},
        {"WARNING", "Видео презентации большое: 301 МБ", "Проверить размер и длительность"},
        {"WARNING", "icon: нестандартное соотношение сторон 1000×800", "Проверить preview"},
        {"WARNING", "banner: нестандартное соотношение сторон 1000×1000", "Проверить preview"},
    };
    EXPECT_EQ(project.studio_.validation_report(project.id_, false), expected);

    // With a version error, the report leads with an ERROR entry carrying its action hint.
    project.set_version("1.0");
    const std::vector<ValidationIssue> report = project.studio_.validation_report(project.id_, false);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), (ValidationIssue{"ERROR", "Версия проекта должна иметь формат 1.2.3",
                                               "Открыть настройки или состав пакета"}));
}

}  // namespace
}  // namespace korva::studio
