#pragma once

namespace korva::entry {

// The launcher's second way in (--core): the core window without the platform shell, and the
// only start that looks for a newer launcher release. Shows a splash while it looks, opens the
// window, confirms a new version's start for the waiting update job (--update-health) and offers
// the release found: a signed one in the update dialog, an unsigned one as a link to the
// download page. With --smoke-test it only shows the packaged icon once and ends with 0 (2 when
// the icon cannot be read).
int core_main(int argc, char** argv);

}  // namespace korva::entry
