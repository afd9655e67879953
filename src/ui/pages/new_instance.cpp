/*
 * Turns an accepted creation dialog into a stored instance. The store creates the record, the
 * dialog's options are applied to the returned copy, and the result is saved.
 */
#include "ui/pages/new_instance.h"

#include "ui/pages/create_instance_dialog.h"

namespace korva::ui::pages {

instances::UserInstance create_from_dialog(const instances::InstanceService& service,
                                           const CreateInstanceDialog& dialog) {
    const NewInstanceValues values = dialog.values();
    instances::UserInstance created = service.create(values.name, values.minecraft_version, values.loader,
                                                     values.loader_version, values.install_path);
    // The options change only the in-memory copy; without the `save` below they would be lost.
    dialog.apply_options(created);
    service.save(created);
    return created;
}

}  // namespace korva::ui::pages
