#pragma once
// Creating an instance from an accepted creation dialog: the pages that offer "create" share it.

#include "instances/instance_store.h"

namespace korva::ui::pages {

class CreateInstanceDialog;

// Creates the instance with the dialog's values, applies its options and saves it; throws the
// store's errors.
instances::UserInstance create_from_dialog(const instances::InstanceService& service,
                                           const CreateInstanceDialog& dialog);

}  // namespace korva::ui::pages
