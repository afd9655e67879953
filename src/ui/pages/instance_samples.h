#pragma once
// A few sample instances with mods and a snapshot, for the page's preview pictures.

#include "instances/instance_store.h"

namespace korva::ui::pages {

// Creates three instances in `store`: local mods in one, a snapshot of it, a launch record.
void write_sample_instances(const instances::InstanceService& store);

}  // namespace korva::ui::pages
