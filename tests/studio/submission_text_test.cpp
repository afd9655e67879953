// The text checks of submissions: secret words and absolute paths anywhere in a text, member
// names, slugs, tags and the metadata a creator may set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "studio/submission_text.h"
#include "support/error_text.h"
#include "support/small_stack.h"

namespace korva::studio {
namespace {

using core::Json;

TEST(SubmissionPatternsTest, SecretWordsAndAbsolutePathsAreFoundAnywhere) {
    struct Case {
        std::string text;
        bool secret;
        bool absolute;
    };
    // The rows set the word rules. Any case is matched, and one '-' or '_' between the halves of a
    // compound is allowed, but "api--key", "api key" and "to ken" are no match. A path counts as
    // absolute when the text starts with '/' or with two backslashes, or when one ASCII letter,
    // ':' and a slash or backslash stand at the start or after something that is not a letter or
    // digit. So "x1:/", "ab:/" and a bare "C:" are refused.
    const Case cases[] = {
        {"my api_key here", true, false},
        {"API-Key", true, false},
        {"apikey", true, false},
        {"api--key", false, false},
        {"api key", false, false},
        {"private_key", true, false},
        {"privateKey", true, false},
        {"the PassWord field", true, false},
        {"session-token", true, false},
        {"Cookie", true, false},
        {"a secret", true, false},
        {"authorization", true, false},
        {"to ken", false, false},
        {"pass\xff"
         "word",
         true, false},  // undecodable bytes are ignored
        {"api_\xe2\x84\xaa"
         "ey",
         true, false},  // the Kelvin sign matches "k" in any case
        {"C:\\Games", false, true},
        {"see D:/worlds", false, true},
        {"c:\\", false, true},
        {"x1:/", false, false},
        {"1x:/", false, false},
        {"ab:/", false, false},
        {"(E:\\x)", false, true},
        {"C:", false, false},
        {"https://example/x", false, false},
        {"/etc/passwd", false, true},
        {"a/etc", false, false},
        {"\\\\server\\share", false, true},
        {"x\\\\server", false, false},
        {"\\single", false, false},
        {"\xd0\x96:/ is not a drive", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_secret_word(c.text), c.secret) << c.text;
        EXPECT_EQ(has_absolute_path(c.text), c.absolute) << c.text;
    }
}

TEST(SubmissionPatternsTest, LongTextsAreScannedWithoutDeepRecursion) {
    // 3 << 20 is 3,145,728 letters before the drive, and 1 << 20 hyphens come before "token", so
    // both scans must run through megabytes before they find their match.
    const std::string text = std::string(3 << 20, 'a') + " C:\\" + std::string(1 << 20, '-') + "token";
    test::run_on_small_stack([&] {
        EXPECT_TRUE(has_absolute_path(text));
        EXPECT_TRUE(has_secret_word(text));
        // 4 << 20 copies of 'k' hold no secret word, and the scan must still finish and answer
        // false.
        EXPECT_FALSE(has_secret_word(std::string(4 << 20, 'k')));
    });
}

TEST(SubmissionPatternsTest, MemberNamesMustBeRelativeAndPlain) {
    // Dots inside a segment, as in ".b" and "c..d", are allowed; only whole "." and ".." segments
    // are refused below.
    for (const std::string name : {"submission.json", "artifacts/client.zip", "presentation/icon.png", "a/.b/c..d"})
        EXPECT_NO_THROW(check_member_name(name)) << name;
    // Each refusal has its own cause: an empty name, a leading '/', any backslash, an embedded NUL
    // (kept by the three-argument string), a drive segment even in mid-path, dot segments, or an
    // empty segment from "//" or a trailing '/'. All of them share one message.
    for (const std::string& name : std::vector<std::string>{"", "/etc/x", "a\\b", std::string("a\0b", 3), "x/C:/y",
                                                            "../a", "a/../b", "./a", "a/.", "a//b", "a/", "C:\\a"})
        EXPECT_EQ(test::value_error_of([&] { check_member_name(name); }), "Unsafe submission path") << name;
}

TEST(SubmissionSlugTest, SlugsAreAsciiGroupsOrTheFallback) {
    struct Case {
        std::string value;
        std::string fallback;
        std::string expected;
    };
    // Runs of anything that is not an ASCII letter or digit collapse to one '-', the result is
    // lowercased and its edge hyphens are stripped, "ß" becomes "ss" and "é" gives no letter. When
    // nothing is left, the fallback is slugged the same way, and "world" is used when that is
    // empty too.
    const Case cases[] = {
        {"My  World!! 2", "world", "my-world-2"},
        {"--Straße--", "world", "strasse"},
        {"Café Noir", "world", "caf-noir"},
        {"Мой мир", "3f2a-Инстанс_01", "3f2a-01"},
        {"Мой мир", "Только", "world"},
        {"", "", "world"},
        // The 64-character cut leaves a trailing "-": the fallback is used.
        {std::string(63, 'a') + " b", "Fall Back", "fall-back"},
        {std::string(70, 'a'), "x", std::string(64, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_slug(c.value, c.fallback), c.expected) << c.value;
    EXPECT_EQ(safe_slug("Мир"), "world");
}

TEST(SubmissionTagsTest, TagsAreNormalizedInOrder) {
    using Tags = std::vector<std::string>;
    // Items are split at commas and trimmed, inner runs of spaces shrink to one, and the first
    // letter is upper-cased while the rest is kept ("Items" stays). A later item equal to an
    // earlier one apart from case, here "PvP", is dropped.
    EXPECT_EQ(normalize_tags("pvp, PvP,  Magic   Items "), (Tags{"Pvp", "Magic Items"}));
    // From an array, numbers are taken as their text, empty items vanish, and the upper-case
    // Cyrillic duplicate is dropped, so the case comparison reaches beyond ASCII.
    EXPECT_EQ(normalize_tags(Json::parse(R"(["магия", " C++ ", "x.y_z-1", 7, "МАГИЯ", ""])")),
              (Tags{"Магия", "C++", "X.y_z-1", "7"}));
    // Upper-casing the first letter can lengthen it: "ß" becomes "SS".
    EXPECT_EQ(normalize_tags("ßig"), (Tags{"SSig"}));
    EXPECT_EQ(normalize_tags(""), Tags{});
    EXPECT_EQ(normalize_tags(Json::array()), Tags{});
    // Eleven commas make twelve empty items, which is within the limit and leaves no tag.
    EXPECT_EQ(normalize_tags(std::string(11, ',')), Tags{});

    struct Refusal {
        Json value;
        std::string message;
    };
    // The count is taken before empty items are dropped, so twelve commas are thirteen items and
    // are refused. An object or null also fails on the count, '/' and '<' are refused characters,
    // and a nested array is named by its JSON text.
    const Refusal refusals[] = {
        {std::string(12, ','), "Use no more than 12 tags"},  // thirteen items, all empty
        {Json::parse(R"(["a","b","c","d","e","f","g","h","i","j","k","l",""])"), "Use no more than 12 tags"},
        {Json::object(), "Use no more than 12 tags"},
        {nullptr, "Use no more than 12 tags"},
        {"ok, bad/tag", "Invalid tag: bad/tag"},
        {"a<b", "Invalid tag: a<b"},
        {std::string(29, 'x'), "Invalid tag: " + std::string(29, 'x')},
        {Json::array({Json::array({1})}), "Invalid tag: [1]"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(test::value_error_of([&] { normalize_tags(r.value); }), r.message) << r.value.dump();
    // 28 characters is the longest tag accepted; the 29-character row above is refused.
    EXPECT_EQ(normalize_tags(std::string(28, 'x')).size(), 1u);
}

TEST(SubmissionFieldTest, FieldsAreCheckedByCharactersBeforeTrimming) {
    // The limit counts characters, not bytes: two spaces, three letters and two spaces make 7,
    // though each Cyrillic letter takes two bytes, and the same text with limit 6 is refused
    // below.
    EXPECT_EQ(clean_text("  Мир  ", "title", 7), "Мир");
    EXPECT_EQ(clean_text("", "website", 500), "");
    struct Refusal {
        Json value;
        std::string name;
        std::int64_t limit;
        bool required;
        std::string message;
    };
    // Only strings pass. A required field of a tab and a no-break space is blank after trimming,
    // "<SCRIPT>" is caught in any case, and a field whose name holds a secret word is unsafe
    // whatever its value.
    const Refusal refusals[] = {
        {"  Мир  ", "title", 6, false, "Invalid submission field: title"},
        {5, "title", 100, false, "Invalid submission field: title"},
        {nullptr, "title", 100, false, "Invalid submission field: title"},
        {" \t\u00a0", "title", 100, true, "Invalid submission field: title"},
        {"x<SCRIPT>y", "summary", 100, false, "Unsafe submission field: summary"},
        {"harmless", "api_key", 100, false, "Unsafe submission field: api_key"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(test::value_error_of([&] { clean_text(r.value, r.name, r.limit, r.required); }), r.message)
            << r.value.dump();
}

// The smallest metadata the tests start from; the title's outer spaces and Cyrillic word exercise
// the trimming and the slug.
Json good_metadata() {
    return Json{
        {"title", " Skyblock Мир "}, {"shortName", "Sky"}, {"summary", "Islands"}, {"description", "Long text"}};
}

TEST(SubmissionMetadataTest, DefaultsAndNormalFormsAreFilledInOrder) {
    Json metadata = good_metadata();
    metadata["category"] = "Tech";
    metadata["tags"] = "pvp, PvP";
    metadata["channel"] = "BETA";
    metadata["extra"] = "dropped";
    metadata["discord"] = " https://discord.example/x ";
    // Category is upper-cased and channel lower-cased, tags go through normalize_tags, and the
    // unknown "extra" key is dropped. The slug comes from the title's ASCII part, visibility
    // defaults to "private", language is "ru" for this input, and absent link fields become empty
    // strings.
    const Json expected = Json::parse(R"({"title": "Skyblock Мир", "shortName": "Sky", "summary": "Islands",
        "description": "Long text", "category": "TECH", "tags": ["Pvp"], "language": "ru", "slug": "skyblock",
        "channel": "beta", "visibility": "private", "website": "", "discord": "https://discord.example/x",
        "telegram": "", "support": ""})");
    EXPECT_EQ(validate_metadata(metadata), expected);

    // A slug given by the creator is itself slugged, and a given language is lower-cased.
    metadata["slug"] = "Own Slug";
    metadata["language"] = "EN";
    const Json own = validate_metadata(metadata);
    EXPECT_EQ(own["slug"], "own-slug");
    EXPECT_EQ(own["language"], "en");
}

TEST(SubmissionMetadataTest, BadMetadataIsRefusedWithItsReason) {
    struct Refusal {
        std::string key;
        Json value;
        std::string message;
    };
    const Refusal refusals[] = {
        {"description", nullptr, "Invalid submission field: description"},
        {"description", "   ", "Invalid submission field: description"},
        {"title", std::string(121, 't'), "Invalid submission field: title"},
        {"shortName", "ThirteenChars", "Invalid submission field: shortName"},
        {"category", "Fantasy", "Invalid category, channel or visibility"},
        {"channel", "nightly", "Invalid category, channel or visibility"},
        {"visibility", "hidden", "Invalid category, channel or visibility"},
        {"category", "", "Invalid submission field: category"},
        {"website", "http://example.org", "website must use HTTPS"},
        {"support", "HTTPS://example.org", "support must use HTTPS"},
        {"summary", "hi <script>alert(1)</script>", "Unsafe submission field: summary"},
        {"tags", "a,b,c,d,e,f,g,h,i,j,k,l,m", "Use no more than 12 tags"},
    };
    for (const Refusal& r : refusals) {
        Json metadata = good_metadata();
        // A null in the table means the key is removed rather than set to null.
        if (r.value.is_null())
            metadata.erase(r.key);
        else
            metadata[r.key] = r.value;
        EXPECT_EQ(test::value_error_of([&] { validate_metadata(metadata); }), r.message) << r.key;
    }
    EXPECT_EQ(test::value_error_of([] { validate_metadata(Json::array()); }), "Submission metadata must be an object");
}

TEST(SubmissionMetadataTest, TrustedFieldsNeedTrust) {
    // Each trusted field, even when set to false, needs the trust flag. With the flag the call
    // passes, but the field is absent from the result.
    for (const std::string_view field : TRUSTED_CATALOGUE_FIELDS) {
        Json metadata = good_metadata();
        metadata[std::string(field)] = false;
        EXPECT_EQ(test::error_of<PermissionError>([&] { validate_metadata(metadata); }),
                  "Creator cannot set trusted catalogue fields")
            << field;
        EXPECT_FALSE(validate_metadata(metadata, true).contains(field));
    }
}

}  // namespace
}  // namespace korva::studio
