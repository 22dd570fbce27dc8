#pragma once

#include <QByteArray>
#include <QString>

// The session bus, as far as the program's start needs to know it before Qt speaks to it.
//
// Qt connects to the session bus the first time anything asks for it (its accessibility
// bridge does as the first window is made), and the asking thread waits until the connection is
// made: a bus that takes connections and never answers (a hung bus daemon, an address left
// over from another session) would hold the program's start for good, since the bus library
// waits for the answer to its credentials without a limit.

// Whether the bus at Address (a D-Bus address) answers a new connection's credentials and
// greeting within DeadlineMs: true also where the program cannot tell (no unix socket there, a
// bus that refuses at once), since Qt's own connection then fails or succeeds without waiting.
bool BusAnswers(const QByteArray &Address, int DeadlineMs);

// Sees whether the session bus of the environment answers within DeadlineMs; where it takes
// the connection but does not, Qt's session bus becomes one that failed at once, so that
// nothing of the program waits for it: the tray of the StatusNotifierItem kind, the desktop's
// do-not-disturb and its notification service are then out of reach, as on a desktop without
// them. Programs the program starts still get the address. Call it once the application
// exists and before anything asks for the session bus. Returns what to tell the user, or
// nothing when the bus answered.
QString LeaveSilentSessionBus(int DeadlineMs);
