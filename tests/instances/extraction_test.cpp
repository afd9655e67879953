// Extraction of many members into a new instance: a tree of more folders than a process may hold
// descriptors open comes out whole.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vector>

#include "instances/zip_reading.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::instances {
namespace {

TEST(Extraction, MoreFoldersThanOpenDescriptorsAllowed) {
    test::TempDir dir;
    test::ZipMembers members;
    std::vector<Extraction> plan;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "saves/World/data-" + std::to_string(i) + "/" + std::to_string(i) + ".dat";
        members.emplace_back(name, std::to_string(i));
        plan.push_back({static_cast<zip_uint64_t>(i), static_cast<std::int64_t>(members.back().second.size()), name});
    }
    test::write_text(dir / "world.zip", test::zip_archive(members));

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_NO_THROW(extract_members(dir / "world.zip", plan, dir / "instance"));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    for (const auto& [name, bytes] : members) EXPECT_EQ(test::read_text(dir / "instance" / name), bytes) << name;
}

}  // namespace
}  // namespace korva::instances
