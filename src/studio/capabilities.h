#pragma once
// The mode this launcher runs in and the rights it grants: every studio, submission and review
// operation asks here first. Review and administration rights need an authority that
// authenticated the role; nothing here can grant publishing.

#include <string>
#include <string_view>

namespace korva::studio {

class Capabilities {
public:
    // `mode` is one of "player", "creator", "reviewer", "admin"; any other grants no studio right.
    explicit Capabilities(std::string mode = "player", bool authenticated_authority = false);

    const std::string& mode() const { return mode_; }
    bool authenticated_authority() const { return authenticated_authority_; }

    bool can_create_instance() const { return true; }
    bool can_use_studio() const;
    bool can_edit_project() const { return can_use_studio(); }
    bool can_export_client() const { return can_use_studio(); }
    bool can_export_server() const { return can_use_studio(); }
    bool can_validate_project() const { return can_use_studio(); }
    bool can_build_release() const { return can_use_studio(); }
    bool can_prepare_submission() const { return can_use_studio(); }
    bool can_review_submission() const;
    bool can_mark_official() const;
    bool can_suspend_world() const;
    bool can_publish() const { return false; }

    // Whether the right of that name is granted; an unknown name is not.
    bool has(std::string_view right) const;

    // Throws PermissionError "Включите Creator Mode в дополнительных настройках" unless the studio
    // may be used.
    void require_creator() const;
    // Throws PermissionError "Операция недоступна для текущей роли" unless has(right).
    void require(std::string_view right) const;

private:
    bool authority_as(std::string_view mode) const { return authenticated_authority_ && mode_ == mode; }

    std::string mode_;
    bool authenticated_authority_;
};

}  // namespace korva::studio
