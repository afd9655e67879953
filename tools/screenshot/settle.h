#pragma once

#include <QCoreApplication>

namespace korva::tools {

// Lets queued work (layouts, timers, posted answers) run before a picture is taken.
inline void process_events(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace korva::tools
