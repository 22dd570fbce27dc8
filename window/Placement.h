#pragma once

#include "desktop/Screens.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The snapping rules for a window of Size moved to Place, other than (0, 0), on Screen: an
// edge less than 10 pixels from the work area's edge on its side goes onto it, and so does an
// edge on a panel there, between the work area's edge and the screen's (and up to 10 pixels
// beyond); the left edge first, then the top, the right and the bottom one, a later rule
// winning.
QPoint SnapToEdges(QPoint Place, QSize Size, const TScreenArea &Screen);

// The window's place when none is stored: its right edge on the right edge of the primary
// screen, its bottom edge 30 pixels above the screen's bottom edge.
QPoint DefaultPlace(const QRect &PrimaryScreen, QSize Size);

// The screen that holds the largest part of Window; where no screen holds any of it, the
// primary screen (the first one). Screens holds at least one.
TScreenArea ScreenFor(const QRect &Window, const QList<TScreenArea> &Screens);

// Whether Window lies wholly inside one screen's work area.
bool InsideAWorkArea(const QRect &Window, const QList<TScreenArea> &Screens);

// Where a window of Size whose stored place is Stored goes when shown: the stored place when
// the whole window lies inside one screen's work area; otherwise the place nearest to it
// inside the work area of the screen that holds the largest part of the window, or, when no
// screen holds any of it, the default place, brought inside the primary screen's work area.
// Then it snaps to the edges of the screen it lands on. Screens holds the primary screen
// first.
QPoint PlaceOnScreens(QPoint Stored, QSize Size, const QList<TScreenArea> &Screens);
