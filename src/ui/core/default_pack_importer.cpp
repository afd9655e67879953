// The built-in pack importer the window uses by default. The archive importer is wired in here
// once it is part of the tree; until then a world with a built-in pack refuses with a clear
// message instead of starting a half-prepared game.

#include "core/errors.h"
#include "ui/core/launcher_services.h"

namespace korva::ui::core {

ImporterFactory default_pack_importer_factory() {
    return [](const std::filesystem::path&, const std::string&, LaunchLogFunction,
              ProgressFunction) -> std::unique_ptr<PackImporter> {
        throw RuntimeError("Установка встроенной сборки пока недоступна");
    };
}

}  // namespace korva::ui::core
