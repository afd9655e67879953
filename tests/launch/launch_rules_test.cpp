// The player-facing rules of a launch that need no game: names, offline ids, the logged command,
// the loader providers.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "launch/loader_providers.h"
#include "launch/minecraft_launcher.h"

namespace korva::launch {
namespace {

// Tests launch rules that need no running game. A username must match as a whole: 3 to 16 ASCII
// letters, digits or underscores, with no surrounding newline and no embedded NUL. offline_uuid
// yields a 36-character id that depends on the name's case. redacted_command masks secrets before
// a command is logged. The loader providers come in a fixed order, are looked up without regard to
// case, and normalize a version string, sometimes filling in a default.
TEST(PlayerNames, WholeValueMustMatch) {
    for (const char* good : {"Steve", "a_b", "abc", "ABCDEFGHIJKLMNOP", "x_1_Y"})
        EXPECT_TRUE(valid_username(good)) << good;
    for (const char* bad : {"ab", "ABCDEFGHIJKLMNOPQ", "Steve\n", "\nSteve", "St-eve", "St eve", "Стив", ""})
        EXPECT_FALSE(valid_username(bad)) << bad;
    EXPECT_FALSE(valid_username(std::string("Ste\0ve", 6)));
}

TEST(PlayerNames, OfflineIdIsTheGamesNameBasedUuid) {
    EXPECT_EQ(offline_uuid("Steve"), "5627dd98-e6be-3c21-b8a8-e92344183641");
    EXPECT_EQ(offline_uuid("Alex").size(), 36u);
    EXPECT_NE(offline_uuid("Alex"), offline_uuid("alex"));
}

TEST(LoggedCommand, SecretsAreReplaced) {
    // The value after -Dkorva.gameTicket= becomes "<redacted>", and the argument after
    // --accessToken or --clientId becomes "<access-token>".
    EXPECT_EQ(redacted_command({"java", "-Dkorva.gameTicket=abc123", "-Xmx2G", "Main", "--accessToken", "secret",
                                "--clientId", "client", "--username", "Steve"}),
              "java -Dkorva.gameTicket=<redacted> -Xmx2G Main --accessToken <access-token> --clientId <access-token> "
              "--username Steve");
}

TEST(LoaderProviders, LookupAndDefaults) {
    std::vector<std::string> order;
    for (const LoaderProvider* provider : PROVIDERS()) order.push_back(provider->id);
    EXPECT_EQ(order, (std::vector<std::string>{"vanilla", "fabric", "neoforge", "forge"}));

    // The lookup ignores case: "NeoForge" finds the "neoforge" provider.
    EXPECT_EQ(loader_provider("NeoForge").title, "NeoForge");
    try {
        loader_provider("Quilt");
        ADD_FAILURE() << "quilt was accepted";
    } catch (const ValueError& e) {
        // An unknown id throws ValueError with the localized message that names it.
        EXPECT_STREQ(e.what(), "Неизвестный загрузчик: Quilt");
    }

    const LoaderProvider& neoforge = loader_provider("neoforge");
    // Blank input is trimmed to nothing. NeoForge and Fabric then fill a default for some game
    // versions, while Forge and vanilla give an empty string.
    EXPECT_EQ(neoforge.normalize("1.21.1", "  "), "21.1.235");
    EXPECT_EQ(neoforge.normalize("1.20.1", ""), "");
    EXPECT_EQ(loader_provider("fabric").normalize("1.20.1", " 0.15.11 "), "0.15.11");
    EXPECT_EQ(loader_provider("fabric").normalize("1.7.10", ""), "0.16.10");
    EXPECT_EQ(loader_provider("forge").normalize("1.20.1", ""), "");
    EXPECT_EQ(loader_provider("vanilla").normalize("1.20.1", "\t"), "");
}

}  // namespace
}  // namespace korva::launch
