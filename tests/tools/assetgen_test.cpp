// korva-assetgen run as the build runs it: the launcher loads these pictures by name, so the
// set, the sizes and the kind of each (opaque art, light glyph on clear ground) are its contract.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct Outcome {
    int exit_code;
    QString errors;
};

Outcome generate(const std::filesystem::path& out, const QStringList& names = {}) {
    QProcess process;
    process.start(QStringLiteral(KORVA_ASSETGEN), QStringList{QString::fromStdString(out.string())} + names);
    if (!process.waitForFinished(120000)) return {-1, QStringLiteral("did not finish")};
    if (process.exitStatus() != QProcess::NormalExit) return {-1, QStringLiteral("crashed")};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

enum class Kind { Emblem, Art, Glyph };

struct Expected {
    const char* file;
    int width, height;
    Kind kind;
};

const std::vector<Expected>& expected_set() {
    static const std::vector<Expected> set = [] {
        std::vector<Expected> s = {
            {"icon.png", 256, 256, Kind::Emblem},
            {"korva-private-background.png", 1600, 1000, Kind::Art},
            {"korva-hero.png", 1280, 720, Kind::Art},
            {"rivetholm-world-art.png", 1280, 720, Kind::Art},
            {"stonemer-world-art.png", 1280, 720, Kind::Art},
            {"mossglen-world-art.png", 1280, 720, Kind::Art},
            {"duskmoore-world-art.png", 1280, 720, Kind::Art},
            {"cinderax-world-art.png", 1280, 720, Kind::Art},
        };
        static const char* const glyphs[] = {"korva-action-0.png", "korva-action-1.png",     "korva-action-2.png",
                                             "korva-action-3.png", "korva-action-4.png",     "korva-action-5.png",
                                             "korva-action-6.png", "korva-action-7.png",     "korva-action-8.png",
                                             "korva-nav-home.png", "korva-nav-worlds.png",   "korva-nav-news.png",
                                             "korva-nav-mods.png", "korva-nav-settings.png", "korva-nav-profile.png"};
        for (const char* g : glyphs) s.push_back({g, 64, 64, Kind::Glyph});
        return s;
    }();
    return set;
}

QByteArray contents(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Checks one picture against its kind; returns what is wrong, or nothing.
std::string fault(const QImage& image, Kind kind) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int light = 0, clear = 0, edge_ink = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (kind == Kind::Art && qAlpha(p) != 255) return "art has transparent pixels";
            if (qAlpha(p) == 0) ++clear;
            if (qAlpha(p) > 200 && qGray(p) > 200) ++light;
            const bool edge = x < 2 || y < 2 || x >= img.width() - 2 || y >= img.height() - 2;
            if (edge && qAlpha(p) > 0) ++edge_ink;
        }
    }
    const int area = img.width() * img.height();
    switch (kind) {
        case Kind::Art:
            return {};
        case Kind::Glyph:
            // A light stroke drawing on a clear ground, kept clear of the edge so scaling
            // and padding in the window never clip it.
            if (clear < area / 2) return "glyph ground is not transparent";
            if (light < 40) return "glyph has no light strokes";
            if (edge_ink > 0) return "glyph touches the edge";
            return {};
        case Kind::Emblem:
            if (qAlpha(img.pixel(0, 0)) != 0 || qAlpha(img.pixel(255, 255)) != 0) return "icon corners are not clear";
            if (qAlpha(img.pixel(128, 128)) != 255) return "icon tile is not opaque";
            return {};
    }
    return {};
}

TEST(Assetgen, WritesTheWholeSetEachPictureOfItsKindAndTheSameBytesEveryRun) {
    korva::test::TempDir first, second;
    const Outcome run = generate(first.path());
    ASSERT_EQ(run.exit_code, 0) << run.errors.toStdString();
    ASSERT_EQ(generate(second.path()).exit_code, 0);

    QStringList written = QDir(QString::fromStdString(first.path().string())).entryList(QDir::Files);
    QStringList wanted;
    for (const Expected& e : expected_set()) wanted << e.file;
    written.sort();
    wanted.sort();
    EXPECT_EQ(written, wanted);

    QSet<QByteArray> distinct;
    for (const Expected& e : expected_set()) {
        SCOPED_TRACE(e.file);
        const QImage image(QString::fromStdString((first / e.file).string()), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(e.width, e.height));
        EXPECT_EQ(fault(image, e.kind), "");
        const QByteArray bytes = contents(first / e.file);
        // Builds must be reproducible, and no two names may carry the same picture.
        EXPECT_TRUE(bytes == contents(second / e.file));
        distinct.insert(bytes);
    }
    EXPECT_EQ(distinct.size(), static_cast<qsizetype>(expected_set().size()));
}

TEST(Assetgen, FailsTheBuildWhenAPictureCannotBeWritten) {
    struct Case {
        const char* name;
        void (*prepare)(const std::filesystem::path& out);
        QStringList request;
        const char* reported;
    };
    const Case cases[] = {
        {"output is a file",
         [](const std::filesystem::path& out) { std::ofstream(out) << "x"; },
         {"korva-action-7.png"},
         "cannot create"},
        {"a picture's name is taken by a directory",
         [](const std::filesystem::path& out) { std::filesystem::create_directories(out / "icon.png"); },
         {"korva-action-7.png", "icon.png"},
         "icon.png"},
        {"an unknown picture is asked for",
         [](const std::filesystem::path&) {},
         {"korva-action-9.png"},
         "korva-action-9.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korva::test::TempDir dir;
        const auto out = dir / "assets";
        c.prepare(out);
        const Outcome run = generate(out, c.request);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.reported))) << run.errors.toStdString();
    }
}

}  // namespace
