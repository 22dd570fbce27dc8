#pragma once

#include "desktop/Screens.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The snapping rules for a window of Size moved to Place, other than (0, 0), on a screen with
// WorkArea: a left edge less than 10 pixels from x = 0 goes to 0, a top edge less than 10
// pixels from y = 0 to 0, a right or bottom edge less than 10 pixels from the work area's
// onto it; in this order, a later rule winning.
QPoint SnapToEdges(QPoint Place, QSize Size, const QRect &WorkArea);

// The window's place when none is stored: its right edge on the right edge of the primary
// screen, its bottom edge 30 pixels above the screen's bottom edge.
QPoint DefaultPlace(const QRect &PrimaryScreen, QSize Size);

// The work area of the screen that holds the largest part of Window; where no screen holds
// any of it, that of the primary screen (the first one).
QRect WorkAreaFor(const QRect &Window, const QList<TScreenArea> &Screens);

// Where a window of Size whose stored place is Stored goes when shown: the stored place when
// the whole window lies inside one screen's work area; otherwise the place nearest to it
// inside the work area of the screen that holds the largest part of the window, or, when no
// screen holds any of it, the default place, brought inside the primary screen's work area.
// Then it snaps to the edges of the work area it lands on. Screens holds the primary screen
// first.
QPoint PlaceOnScreens(QPoint Stored, QSize Size, const QList<TScreenArea> &Screens);
