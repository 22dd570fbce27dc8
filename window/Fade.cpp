/*
 * Drives a window's opacity with timers that hand over to one another: Start runs the delay, Begin
 * ends it and starts the steps, and the last step stops its own timer. StartInvisible has to come
 * before Start for the opacity to rise step by step. Stop may come at any point and leaves the
 * window opaque.
 */
#include "window/Fade.h"

#include "base/Error.h"
#include "desktop/X11Window.h"

#include <QWidget>

namespace {

constexpr int DelayMs = 100;
constexpr int Steps = 26;
constexpr int StepMs = 25;
constexpr int NudgeMs = 5;
// Each step adds this much opacity, of 255.
constexpr qreal StepOpacity = 10.0;

} // namespace

TFade::TFade(QWidget &Window, bool Nudge) : FWindow(Window), FNudge(Nudge)
{
    FNudges.setInterval(NudgeMs);
    connect(&FNudges, &QTimer::timeout, this, [this] { Guarded([this] { NudgeStep(); }); });
    FDelay.setInterval(DelayMs);
    connect(&FDelay, &QTimer::timeout, this, [this] { Guarded([this] { Begin(); }); });
    FSteps.setInterval(StepMs);
    connect(&FSteps, &QTimer::timeout, this, [this] { Guarded([this] { Step(); }); });
}

void TFade::StartInvisible()
{
    SetOpacity(0);
    FTranslucent = true;
}

void TFade::Start()
{
    FDelay.start();
    if (FNudge && FTranslucent) {
        FNudged = false;
        FNudges.start();
    }
}

void TFade::Stop()
{
    FDelay.stop();
    FNudges.stop();
    FSteps.stop();
    if (FTranslucent) {
        FTranslucent = false;
        SetOpacity(1.0);
    }
}

void TFade::Begin()
{
    // The timers repeat, so the delay is stopped by hand; nudges left running would overwrite the
    // opacity of the steps.
    FDelay.stop();
    FNudges.stop();
    FStep = 0;
    FSteps.start();
}

void TFade::Step()
{
    if (FTranslucent) {
        SetOpacity(StepOpacity * FStep / 255.0);
    }
    ++FStep;
    if (FStep >= Steps) {
        FSteps.stop();
        FTranslucent = false;
        SetOpacity(1.0);
    }
}

void TFade::NudgeStep()
{
    FNudged = !FNudged;
    SetOpacity(FNudged ? 1.0 / 255 : 0.0);
}

void TFade::SetOpacity(qreal Opacity)
{
    FWindow.setWindowOpacity(Opacity);
    // Each step reaches the screen when it is set, not with the next input.
    SendPendingX11Requests();
}
