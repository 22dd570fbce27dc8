#pragma once

#include <QString>

// The name of the program's autostart entry.
inline constexpr auto AutoRunName = "TarvolinkNotify";

// The user's autostart entry Name (a desktop entry in the desktop's autostart folder,
// $XDG_CONFIG_HOME/autostart) that starts the program at Path at logon. With QueryOnly:
// returns whether the entry exists. Otherwise writes the entry when Enable is set and
// removes it when not; the result then means nothing. Throws EError when the entry cannot
// be written or removed.
bool AutoRunEntry(const QString &Name, const QString &Path, bool Enable, bool QueryOnly);
