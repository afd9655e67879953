#pragma once
// Catalog worlds and build-access answers for the play rules and for the details the windows
// show of them.

#include <string>
#include <utility>

#include "app/catalog.h"
#include "core/json.h"

namespace korva::test {

inline app::ServerProfile test_world(std::string id, std::string visibility = "public") {
    app::ServerProfile server;
    server.id = std::move(id);
    server.name = "World " + server.id;
    server.visibility = std::move(visibility);
    return server;
}

// Access entries of every shape the service may answer, by world id "a" to "g": granted in
// maintenance, closed without a flag, empty, a flag that is no boolean, a null flag, an entry that
// is no object, and open and granted.
inline core::Json access_of_every_shape() {
    return core::Json::parse(R"({
        "a": {"mode": "maintenance", "allowed": true},
        "b": {"mode": "CLOSED"},
        "c": {},
        "d": {"allowed": "yes"},
        "e": {"mode": "OPEN", "allowed": null},
        "f": true,
        "g": {"mode": "open", "allowed": true}})");
}

}  // namespace korva::test
