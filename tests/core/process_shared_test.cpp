#include "core/process_shared.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace korva::core {
namespace {

// Each line is what Windows' C runtime splits back into exactly the given arguments.
TEST(WindowsCommandLine, QuotesOnlyWhereNeededAndEscapesBackslashesOnlyBeforeQuotes) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    std::vector<Case> cases = {
        {{R"(C:\Program Files\Java\bin\java.exe)", "-version"}, R"("C:\Program Files\Java\bin\java.exe" -version)"},
        {{"java.exe", ""}, R"(java.exe "")"},
        {{"java.exe", "two words", "tab\there"}, "java.exe \"two words\" \"tab\there\""},
        {{"java.exe", R"(say "hi")"}, R"(java.exe "say \"hi\"")"},
        {{"java.exe", R"(C:\dir\)", R"(x\y)"}, R"(java.exe C:\dir\ x\y)"},
        {{"java.exe", R"(C:\my dir\)"}, R"(java.exe "C:\my dir\\")"},
        {{"java.exe", R"(a\\"b)"}, R"(java.exe "a\\\\\"b")"},
        {{"java.exe", "a&b|c>d"}, "java.exe a&b|c>d"},  // no cmd.exe in between: nothing to escape
    };
    for (const Case& c : cases) EXPECT_EQ(windows_command_line(c.args), c.line);
    EXPECT_THROW(windows_command_line({R"(C:\a"b.exe)"}), ValueError);
}

TEST(ChildEnvironment, NamesCompareByThePlatformsRule) {
    std::vector<std::string> ours = {"Path=C:\\a", "=C:=C:\\work", "TEMP=t"};
    ProcessOptions options;
    options.environment = {{"PATH", "D:\\b"}};
    options.remove_environment = {"temp"};

    EXPECT_EQ(child_environment(ours, options, true), (std::vector<std::string>{"=C:=C:\\work", "PATH=D:\\b"}));
    EXPECT_EQ(child_environment(ours, options, false),
              (std::vector<std::string>{"Path=C:\\a", "=C:=C:\\work", "TEMP=t", "PATH=D:\\b"}));
}

}  // namespace
}  // namespace korva::core
