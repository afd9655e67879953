#pragma once
// Where the account session token lives: the operating system's credential store, one entry
// under the launcher's service name. Nothing about the session is ever kept in a file.

#include <optional>
#include <string>

#include "core/errors.h"

namespace korva::services {

inline constexpr const char* CREDENTIAL_SERVICE = "KORVA Launcher";
inline constexpr const char* CREDENTIAL_ACCOUNT = "launcher-session";

// The credential store could not be reached or refused the operation. The message is the
// store's own explanation.
class CredentialStoreError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

class SessionStore {
public:
    virtual ~SessionStore() = default;
    // The stored token, or nothing when there is no entry.
    virtual std::optional<std::string> read() = 0;
    // Replaces any earlier entry.
    virtual void write(const std::string& token) = 0;
    // Removes the entry; a missing entry is fine.
    virtual void remove() = 0;
};

// The OS credential store through QtKeychain, with its plain-file fallback switched off. Calls
// block until the store answers and may come from any thread; the jobs run on a thread of the
// store's own. Failures throw CredentialStoreError.
class KeychainSessionStore : public SessionStore {
public:
    std::optional<std::string> read() override;
    void write(const std::string& token) override;
    void remove() override;
};

}  // namespace korva::services
