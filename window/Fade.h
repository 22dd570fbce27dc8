#pragma once

#include "desktop/X11Window.h"

#include <QObject>
#include <QTimer>

class QWidget;

// The fade-in of a window that shows: it starts invisible, and a moment after it appeared
// (the delay, 100 ms) its opacity rises in 26 steps 25 ms apart, by 10 of 255 each, up to
// 250, after which the window is fully opaque. Where the window system draws no translucent
// windows the window shows at once, and the fade only takes its time.
//
// A compositor that draws a window that maps at full opacity until its opacity changes
// (desktop/X11Window.h: NewWindowsShowOpaqueFirst, GNOME's) would show the window whole
// before the fade: with Nudge, during the delay the opacity changes every 5 ms, between 0
// and 1 of 255, which shows nothing, so that the compositor takes the window's opacity
// within 5 ms of drawing it.
class TFade : public QObject
{
public:
    explicit TFade(QWidget &Window, bool Nudge = NewWindowsShowOpaqueFirst());

    // The window is about to show: it starts invisible.
    void StartInvisible();
    // The window shows: the steps begin after the delay. A window that did not start
    // invisible keeps its opacity, and only the end of the fade makes it fully opaque.
    void Start();
    // The window hides: a fade still running ends, the window fully opaque.
    void Stop();

    // Runs once, the delay after the window appeared.
    const QTimer &Delay() const { return FDelay; }
    // Changes the opacity during the delay, with Nudge.
    const QTimer &Nudges() const { return FNudges; }

private:
    void Begin();
    void Step();
    void NudgeStep();
    void SetOpacity(qreal Opacity);

    QWidget &FWindow;
    QTimer FDelay;
    QTimer FSteps;
    bool FNudge;
    QTimer FNudges;
    bool FNudged = false;
    int FStep = 0;
    // The window started invisible and has not reached full opacity yet.
    bool FTranslucent = false;
};
