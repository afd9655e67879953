/*
 * Registers the Bridge's payload types with Qt's meta-type system so that queued signals can carry
 * them between threads.
 */
#include "ui/core/bridge.h"

namespace korva::ui {

Bridge::Bridge(QObject* parent) : QObject(parent) {
    qRegisterMetaType<MaybeProfile>();
    qRegisterMetaType<OptionalSelections>();
    qRegisterMetaType<core::Json>();
    qRegisterMetaType<korva::delivery::DownloadProgress>();
}

}  // namespace korva::ui
