/*
 * Hands out process-wide locks: one recursive mutex per instance id, created on first request, and
 * one shared registry mutex.
 */
#include "instances/instance_locks.h"

#include <map>
#include <memory>
#include <string>

namespace korva::instances {

std::recursive_mutex& instance_lock(std::string_view id) {
    static std::mutex table_mutex;
    // Entries are never erased, so returned references stay valid; std::less<> allows lookup by
    // string_view.
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>, std::less<>> table;
    std::lock_guard guard(table_mutex);
    auto found = table.find(id);
    if (found == table.end()) found = table.emplace(std::string(id), std::make_unique<std::recursive_mutex>()).first;
    return *found->second;
}

std::mutex& registry_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace korva::instances
