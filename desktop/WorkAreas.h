#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <cstdint>

// The room a panel (a task bar, a dock) keeps for itself along the edges of the X screen's
// root window, as it announces it in its _NET_WM_STRUT_PARTIAL: on each edge a thickness
// counted from the root window's edge (0 for none), and the stretch of that edge it keeps,
// its first and last pixel.
struct TStrut
{
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    int LeftStartY = 0;
    int LeftEndY = 0;
    int RightStartY = 0;
    int RightEndY = 0;
    int TopStartX = 0;
    int TopEndX = 0;
    int BottomStartX = 0;
    int BottomEndX = 0;

    // The strut of a _NET_WM_STRUT_PARTIAL's twelve values, in their order: left, right,
    // top, bottom, then the stretches of the left, right, top and bottom edges.
    static TStrut FromPartial(const QList<std::uint32_t> &Values);
    // The strut of an older panel's _NET_WM_STRUT (left, right, top, bottom), which keeps
    // each of its edges whole on a root window of RootSize.
    static TStrut FromWhole(const QList<std::uint32_t> &Values, QSize RootSize);

    bool operator==(const TStrut &) const = default;
};

// The work area of each of Monitors (their places in the root window, which is RootSize),
// as the panels' Struts leave it: a monitor gives up the room of each strut on an edge whose
// stretch crosses the monitor and whose inner edge lies inside the monitor. A panel at an
// inner edge between two monitors announces a thickness that reaches across the first one
// (struts are counted from the root window's edges): that one is not the panel's, and keeps
// its room. A monitor that the struts would leave no room keeps its whole area.
QList<QRect> WorkAreasFromStruts(QSize RootSize, const QList<QRect> &Monitors,
                                 const QList<TStrut> &Struts);

// The rectangles of a property that lists areas as four values each (x, y, width, height), as
// _GTK_WORKAREAS_D<desktop> does; a last incomplete one is left out.
QList<QRect> AreasFromValues(const QList<std::uint32_t> &Values);

// The work area of each of Monitors from those the window manager tells for each monitor
// (_GTK_WORKAREAS_D<desktop>, in an order of its own): each monitor takes the largest of
// Areas that lies wholly inside it. A monitor with none gets an empty rectangle.
QList<QRect> WorkAreasOfMonitors(const QList<QRect> &Monitors, const QList<QRect> &Areas);
