#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <memory>

class QScreen;
class TX11Panels;

// One screen as the window's placement sees it: its whole area and its work area (the
// area less the task bars and panels).
struct TScreenArea
{
    QRect Geometry;
    QRect WorkArea;

    bool operator==(const TScreenArea &) const = default;
};

// The desktop's screens with their work areas, as they are now, and a word when they change.
//
// A screen's work area is the one Qt tells, and on X11 no more than the window manager tells
// for that monitor (_GTK_WORKAREAS_D<desktop>) where it does, or else than the panels' struts
// leave of it (desktop/WorkAreas.h). Qt reads the window manager's _NET_WORKAREA with one
// screen only: with several it gives each its whole area, and after a screen went it may
// keep the last one whole until the window manager's area changes again. Until the X server's
// first answers are in, a screen's work area is the one Qt tells.
class TDesktopScreens : public QObject
{
    Q_OBJECT
public:
    explicit TDesktopScreens(QObject *Parent = nullptr);
    ~TDesktopScreens() override;

    // The screens, the primary one first.
    const QList<TScreenArea> &Screens() const { return FScreens; }

Q_SIGNALS:
    // A screen came or went, or a screen's place, size or work area changed.
    void Changed();

private:
    void Follow(const QScreen *Screen);
    // Works the screens out again, at once: Qt tells of a screen that goes before it moves
    // the windows that were on it.
    void Update();
    QList<TScreenArea> Current() const;

    std::unique_ptr<TX11Panels> FPanels;
    QList<TScreenArea> FScreens;
};
