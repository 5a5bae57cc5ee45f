#pragma once

// The General, Library and Extension pages of the settings screen over a benchmark's library, with the
// desktop (file manager, folder chooser, browser) and the sounds left out and no capture bridge running.
#include "library/soundplayer.h"
#include "platform/observable.h"
#include "screens/settings/applicationsettingspages.h"

#include <QCoro/QCoroTask>

namespace tarvel::bench {

inline SettingsPages settingsBenchPages(LibraryManager &manager, LibraryStore &store, NotificationCenter &notifications,
                                        Observable<QString> &extensionLink) {
    return applicationSettingsPages(
        {{manager, store, SoundPlayer::silent(), [&manager](Library library) -> QCoro::Task<void> {
              co_await manager.openLibrary(std::move(library));
          },
          {}, {}},
         {extensionLink, [] { return false; }, {}, notifications, {}}});
}

} // namespace tarvel::bench
