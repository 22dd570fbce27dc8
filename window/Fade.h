#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// The fade-in of a window that shows: it starts invisible, and a moment after it appeared
// (the delay, 100 ms) its opacity rises in 26 steps 25 ms apart, by 10 of 255 each, up to
// 250, after which the window is fully opaque. Where the window system draws no translucent
// windows the window shows at once, and the fade only takes its time.
class TFade : public QObject
{
public:
    explicit TFade(QWidget &Window);

    // The window is about to show: it starts invisible.
    void StartInvisible();
    // The window shows: the steps begin after the delay. A window that did not start
    // invisible keeps its opacity, and only the end of the fade makes it fully opaque.
    void Start();
    // The window hides: a fade still running ends, the window fully opaque.
    void Stop();

    // Runs once, the delay after the window appeared.
    const QTimer &Delay() const { return FDelay; }

private:
    void Begin();
    void Step();
    void SetOpacity(qreal Opacity);

    QWidget &FWindow;
    QTimer FDelay;
    QTimer FSteps;
    int FStep = 0;
    // The window started invisible and has not reached full opacity yet.
    bool FTranslucent = false;
};
