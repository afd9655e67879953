// The platform window's control-centre page: the lines it makes of the control plane's answers,
// whatever their gaps, an error that keeps the inbox, and texts shown as written.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/json.h"
#include "ui/platform/tech_center_page.h"
#include "ui/qt_app.h"

namespace {

using korva::core::Json;
using korva::core::parse_json;
using korva::ui::platform::TechCenterPage;

// The summary text a fresh page shows, and the one clear() brings back.
const char* const LOADING = "Загрузка реальных staging данных…";

}  // namespace

TEST(TechCenterTexts, SummaryAndHealthWithTheirGaps) {
    using korva::ui::platform::tech_health;
    using korva::ui::platform::tech_summary;
    const Json full = parse_json(R"({
        "submissions": {"pending": 3, "underReview": 1, "approved": 12}, "worlds": 4,
        "catalogue": {"sequence": 17, "valid": true},
        "health": {"api": "ok", "d1": "ok", "r2": "degraded", "signing": "ok"}})");
    EXPECT_EQ(tech_summary(full), "Pending submissions  3     Under review  1     Approved  12     Worlds  4");
    EXPECT_EQ(tech_health(full), QString::fromUtf8("Staging catalogue v17 · Valid\n"
                                                   "API  ● ok    D1  ● ok    R2  ● degraded    Signing  ● ok"));

    // Here submissions is a string rather than an object, and worlds and health are absent, so
    // every count reads 0, every service reads ?, and a catalogue without valid reads as Empty.
    const Json bare = parse_json(R"({"catalogue": {"sequence": 2}, "submissions": "many"})");
    EXPECT_EQ(tech_summary(bare), "Pending submissions  0     Under review  0     Approved  0     Worlds  0");
    EXPECT_EQ(tech_health(bare), QString::fromUtf8("Staging catalogue v2 · Empty\n"
                                                   "API  ● ?    D1  ● ?    R2  ● ?    Signing  ● ?"));
    // A valid of 1 still reads as Empty, so only a boolean true shows Valid, and a missing
    // sequence shows as v0.
    EXPECT_TRUE(tech_health(parse_json(R"({"catalogue": {"valid": 1}})")).startsWith("Staging catalogue v0 · Empty"));
}

// metadata_json may be an object or a string holding JSON. Text that does not parse, or parses to
// a non-object, gives no fields, and the title falls back to project_id. Without project_id the
// title is World, a missing revision or state shows ?, and a submission that is not an object gets
// the same fallbacks.
TEST(TechCenterTexts, SubmissionLinesFromAnyMetadata) {
    const struct {
        const char* submission;
        const char* line;
    } cases[] = {
        {R"({"project_id": "p1", "revision": 3, "state": "in_review",
             "metadata_json": {"title": "Rivetholm", "version": "1.2", "minecraft": "1.21.1", "loader": "neoforge"}})",
         "Rivetholm · r3 · in_review · v1.2 · 1.21.1 · neoforge"},
        {R"({"project_id": "p1", "revision": 4, "state": "draft",
             "metadata_json": "{\"title\": \"Ashvale\", \"version\": \"0.9\"}"})",
         "Ashvale · r4 · draft · v0.9 · ? · ?"},
        {R"({"project_id": "p1", "revision": 5, "state": "draft", "metadata_json": "{not json"})",
         "p1 · r5 · draft · v? · ? · ?"},
        {R"({"project_id": "p1", "revision": 6, "state": "draft", "metadata_json": "[\"title\"]"})",
         "p1 · r6 · draft · v? · ? · ?"},
        {R"({"metadata_json": 7})", "World · r? · ? · v? · ? · ?"},
        {R"("not a submission")", "World · r? · ? · v? · ? · ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korva::ui::platform::submission_line(parse_json(c.submission)), QString::fromUtf8(c.line))
            << c.submission;
}

TEST(TechCenterPage, ShowsDataKeepsTheInboxOnErrorAndClears) {
    korva::test::qt_app();
    TechCenterPage page;
    EXPECT_EQ(page.summary()->text(), QString::fromUtf8(LOADING));
    int refreshes = 0;
    // Each click of the refresh button emits refresh_requested once.
    QObject::connect(&page, &TechCenterPage::refresh_requested, [&] { ++refreshes; });
    page.refresh_button()->click();
    EXPECT_EQ(refreshes, 1);

    // Control-plane texts that look like markup are shown as written.
    page.set_data(
        parse_json(R"({"health": {"api": "<b>x</b>"}})"),
        parse_json(R"([{"project_id": "a", "revision": 1, "state": "s", "metadata_json": {"title": "<i>T</i>"}},
                                 {"project_id": "b", "revision": 2, "state": "s"}])"));
    // The tags stay in the text literally and are never rendered.
    EXPECT_TRUE(page.health()->text().contains("API  ● <b>x</b>"));
    // The list gets one line per array entry, in order; the second entry has no metadata and still
    // gets a line.
    ASSERT_EQ(page.submissions()->count(), 2);
    EXPECT_EQ(page.submissions()->item(0)->text(), "<i>T</i> · r1 · s · v? · ? · ?");

    // With an error text as the third argument, the summary switches to its unavailable line,
    // health shows the error verbatim, and the list keeps the two earlier submissions.
    page.set_data(Json::object(), Json::array(), "<b>x</b> 503");
    EXPECT_EQ(page.summary()->text(), QString::fromUtf8("Control Center недоступен"));
    EXPECT_EQ(page.health()->text(), "<b>x</b> 503");
    EXPECT_EQ(page.submissions()->count(), 2);
    // Every label on the page is plain text, which is what keeps the markup-like strings above
    // from rendering.
    for (const QLabel* label : page.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Without an error, an empty array does empty the list.
    page.set_data(Json::object(), Json::array());
    EXPECT_EQ(page.submissions()->count(), 0);

    page.set_data(Json::object(), parse_json(R"([{"project_id": "a"}])"));
    // clear() resets the summary to the loading text and empties health and the list, whatever was
    // set before it.
    page.clear();
    EXPECT_EQ(page.summary()->text(), QString::fromUtf8(LOADING));
    EXPECT_EQ(page.health()->text(), "");
    EXPECT_EQ(page.submissions()->count(), 0);
}
