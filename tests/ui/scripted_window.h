#pragma once
// What the window tests over scripted services share: a scratch folder, the script the fake
// services follow, the prompter that records boxes, and worlds of a small test catalog.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/catalog.h"
#include "play/flow_fakes.h"
#include "support/temp_dir.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace korva::test {

inline app::ServerProfile scripted_world(std::string id, std::string manifest, std::string visibility = "public") {
    app::ServerProfile s;
    s.id = id;
    s.name = "World " + id;
    s.address = id + ".test:25565";
    s.manifest_url = std::move(manifest);
    s.minecraft_version = "1.20.1";
    s.loader = "fabric";
    s.visibility = std::move(visibility);
    return s;
}

class ScriptedWindowTest : public ::testing::Test {
protected:
    ScriptedWindowTest() { qt_app(); }

    TempDir dir;
    std::shared_ptr<Script> shared_script = std::make_shared<Script>();
    Script& script = *shared_script;
    ScriptedPrompter prompter;
};

}  // namespace korva::test
