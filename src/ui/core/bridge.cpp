#include "ui/core/bridge.h"

namespace korva::ui::core {

Bridge::Bridge(QObject* parent) : QObject(parent) {
    qRegisterMetaType<MaybeProfile>();
    qRegisterMetaType<OptionalSelections>();
    qRegisterMetaType<korva::core::Json>();
    qRegisterMetaType<korva::delivery::DownloadProgress>();
}

}  // namespace korva::ui::core
