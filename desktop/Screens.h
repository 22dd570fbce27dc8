#pragma once

#include <QList>
#include <QRect>

// One screen as the window's placement sees it: its whole area and its work area (the
// area less the task bars and panels).
struct TScreenArea
{
    QRect Geometry;
    QRect WorkArea;
};

// The desktop's screens, the primary one first.
QList<TScreenArea> DesktopScreens();
