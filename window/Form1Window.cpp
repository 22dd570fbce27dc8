// The notification window: its look, showing and hiding at the remembered place, the
// fade-in, dragging by the strip, the snapping to the screen's edges, stay-on-top and the
// command menu on a right click.

#include "app/Unit1.h"

#include "base/Error.h"
#include "desktop/Platform.h"
#include "desktop/X11Window.h"
#include "settings/IniFile.h"
#include "window/Artwork.h"
#include "window/Controls.h"
#include "window/Picture.h"
#include "window/Placement.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>

namespace {

const QColor WindowColour(255, 255, 221);
// FormHide writes the window's place under these keys and ShowPlace reads it back: Top is y, Left
// is x. Other names would lose the places already stored.
const QString MainSection = QStringLiteral("Main");
const QString TopKey = QStringLiteral("Top");
const QString LeftKey = QStringLiteral("Left");

// The edges snap when the window comes closer than this.
constexpr int SnapDistance = 10;
// The fade-in: 26 steps of 25 ms from opacity 0 to 250 (of 255).
constexpr int FadeSteps = 26;
constexpr int FadeStepMs = 25;
constexpr int FadeDelayMs = 100;

// The window's faces, in pixel sizes; a close sans-serif face stands in where they are not
// installed.
QFont WindowFont(const QString &Face, int PixelSize, bool Bold = false)
{
    QFont Font;
    Font.setFamilies(
        {Face, QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    Font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points: the controls have fixed pixel positions, and text sized in points
    // would outgrow them at a higher font resolution.
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}

QFont Tahoma(int PixelSize, bool Bold = false)
{
    return WindowFont(QStringLiteral("Tahoma"), PixelSize, Bold);
}

// Changes one colour in a copy of the control's palette, so the others stay. A plain QFrame draws
// its line in WindowText too, which is how Shape1 gets its black border.
void SetTextColour(QWidget *Control, const QColor &Colour)
{
    QPalette Palette = Control->palette();
    Palette.setColor(QPalette::WindowText, Colour);
    Control->setPalette(Palette);
}

// A label that shows its text as plain characters, never as mark-up.
QLabel *MakeLabel(QWidget *Parent, const QString &Name, QPoint Place, const QFont &Font,
                  const QString &Hint)
{
    auto *Label = new QLabel(Parent);
    Label->setObjectName(Name);
    Label->setTextFormat(Qt::PlainText);
    Label->setFont(Font);
    Label->move(Place);
    Label->setToolTip(Hint);
    Label->setAccessibleDescription(Hint);
    return Label;
}

QToolButton *MakeButton(QWidget *Parent, const QString &Name, QRect Place, const QIcon &Picture,
                        QSize PictureSize, const QString &Hint)
{
    auto *Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setAutoRaise(true);
    Button->setIcon(Picture);
    Button->setIconSize(PictureSize);
    Button->setGeometry(Place);
    Button->setCursor(Qt::PointingHandCursor);
    Button->setToolTip(Hint);
    Button->setAccessibleName(Hint);
    return Button;
}

} // namespace

// adjustSize keeps the label's top left corner, so a label held by its right edge has to be moved
// afterwards. The date label is: with a width of 100 it goes to x = 455 - 100 = 355.
void SetLabelText(QLabel *Label, const QString &Text, const QString &EmptyName)
{
    Label->setText(Text);
    Label->adjustSize();
    Label->setAccessibleName(Text.isEmpty() ? EmptyName : Text);
}

// Builds the controls once, each owned by its Qt parent. The order counts: a later sibling lies
// above an earlier one, CreateKeys needs the description box, and the display at the end writes to
// the labels and the box.
void TForm1::CreateWindowControls()
{
    setObjectName(QStringLiteral("Form1"));
    // Without a frame there is no title bar to move or close the window with; the strip and the
    // small cross made below take its place.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Projects that arrive while the user types elsewhere must not take the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QStringLiteral("Информер новых проектов Tarvolink"));
    setAccessibleName(windowTitle());
    setWindowIcon(ProgramIcon());
    // The coordinates below are absolute and rely on this size: the strip takes the top 8 rows and
    // the frame the other 180.
    setFixedSize(470, 188);
    setFont(WindowFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, WindowColour);
    Colours.setColor(QPalette::Base, WindowColour);
    setPalette(Colours);
    setAutoFillBackground(true);

    Image2 = new TPicture(PaintDragStrip, QRectF(0, 0, 470, 8), this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, 470, 8);
    Image2->setAccessibleName(QStringLiteral("Полоса для перетаскивания окна"));

    Image1 = new TPicture(PaintCloseButton, QRectF(0, 0, 7, 7), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(462, 1, 7, 7);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip(QStringLiteral("Закрыть окно"));
    Image1->setAccessibleName(Image1->toolTip());

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 8, 470, 180);
    Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape1->setLineWidth(1);
    SetTextColour(Shape1, Qt::black);
    Shape1->setAccessibleName(QStringLiteral("Рамка окна"));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The panel lies above Shape1 but leaves its line uncovered: it spans x 1 to 468 and y 10 to
    // 186, while the line runs at x 0 and 469 and at y 8 and 187.
    Panel2->setGeometry(1, 10, 468, 177);
    Panel2->setAutoFillBackground(true);
    Panel2->setAccessibleName(QStringLiteral("Информация о проекте"));

    Bevel1 = new QFrame(Panel2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 24, 453, 145);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setAccessibleName(QStringLiteral("Рамка полей проекта"));

    TarvolinkImage = new TPicture(PaintProgramLogo, QRectF(0, 0, 16, 16), Panel2);
    TarvolinkImage->setObjectName(QStringLiteral("TarvolinkImage"));
    TarvolinkImage->setGeometry(8, 2, 32, 32);
    TarvolinkImage->setCursor(Qt::PointingHandCursor);
    TarvolinkImage->setAccessibleName(QStringLiteral("Сайт Tarvolink"));

    // The title starts at x 32, while the logo's control reaches to x 39. The label is made later
    // and lies on top, so it gets the clicks where the two overlap.
    Label1 = MakeLabel(Panel2, QStringLiteral("Label1"), {32, 2}, Tahoma(13, true), TitleHint);
    SetTextColour(Label1, Qt::blue);
    Label1->setCursor(Qt::PointingHandCursor);
    // While there is no title, SetLabelText makes the hint the accessible name; kept as the
    // description as well, it would be there twice.
    Label1->setAccessibleDescription({});

    Label5 = MakeLabel(Panel2, QStringLiteral("Label5"), {16, 32}, Tahoma(11, true), BudgetHint);
    SetTextColour(Label5, Qt::red);

    // This is only a starting place: each display of a project moves the label left by its own
    // width.
    Label6 = MakeLabel(Panel2, QStringLiteral("Label6"), {DateRightEdge, 32}, Tahoma(11), DateHint);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Memo1 = new QTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(16, 48, 436, 73);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFont(Tahoma(11));
    // The box stays editable, but pasted text comes in as plain characters. SetDescription notices
    // a changed document and puts the project's text back at the next display.
    Memo1->setAcceptRichText(false);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->document()->setDocumentMargin(2);
    Memo1->setAccessibleName(QStringLiteral("Описание проекта"));

    Label4 = MakeLabel(Panel2, QStringLiteral("Label4"), {16, 128}, Tahoma(11), CategoryHint);
    SetTextColour(Label4, Qt::blue);

    SpeedButton1 = MakeButton(Panel2, QStringLiteral("SpeedButton1"), {348, 144, 16, 16},
                              PreviousIcon(), {9, 9}, QStringLiteral("Предыдущий проект"));
    Label7 = MakeLabel(Panel2, QStringLiteral("Label7"), {368, 144}, Tahoma(11), {});
    // A fixed size keeps the counter between its two buttons whatever its text: it ends at x 409,
    // and the next button starts at 413.
    Label7->setFixedSize(41, 13);
    Label7->setAlignment(Qt::AlignCenter);
    SpeedButton2 = MakeButton(Panel2, QStringLiteral("SpeedButton2"), {413, 144, 16, 16},
                              NextIcon(), {9, 9}, QStringLiteral("Следующий проект"));
    SpeedButton3 = MakeButton(Panel2, QStringLiteral("SpeedButton3"), {437, 144, 16, 16},
                              DeleteIcon(), {10, 10}, QStringLiteral("Удалить проект из памяти"));

    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButton2Click(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButton3Click(); }); });
    // Labels and pictures have no clicked signal, so eventFilter makes clicks and drags from their
    // mouse events. A control added here must be added to its test of Watched as well.
    for (QWidget *Clickable :
         {static_cast<QWidget *>(Image2), static_cast<QWidget *>(Image1),
          static_cast<QWidget *>(TarvolinkImage), static_cast<QWidget *>(Label1)}) {
        Clickable->installEventFilter(this);
    }

    Timer2.setInterval(FadeDelayMs);
    connect(&Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });
    FFadeTimer.setInterval(FadeStepMs);
    connect(&FFadeTimer, &QTimer::timeout, this, [this] { Guarded([this] { FadeStep(); }); });
    CreateKeys();

    // A Wayland compositor places the window itself and draws it without fading.
    FPlacesItself = ProgramPlacesWindows(
        FServices.Platform.isEmpty() ? QGuiApplication::platformName() : FServices.Platform);

    DisplayProjectActionExecute();
}

void TForm1::ShowProjectsActionExecute()
{
    // Qt counts a minimized window as visible, so this case has to be tested before isVisible().
    if (isMinimized()) {
        showNormal();
    } else if (isVisible()) {
        BringToFront();
    } else {
        // Start invisible; the show handler places the window and starts the fade-in.
        if (FPlacesItself) {
            // The opacity has to be 0 before show(), or the window would appear whole for a
            // moment. FTranslucent tells FadeStep to raise it again.
            SetOpacity(0);
            FTranslucent = true;
        }
        // showEvent runs inside this call, so by its return FormShow has placed the window and
        // started the delay.
        show();
        SendPendingX11Requests();
    }
}

void TForm1::ShowNewProjects()
{
    // The pop-up comes by itself: it comes forward, but the keyboard stays in the window the
    // user is typing in.
    const QScopedValueRollback WithoutActivating(FWithoutActivating, true);
    // The action's handlers run inside trigger(), while the flag is still set; the rollback
    // restores the old value even if one of them throws.
    ShowProjectsAction->trigger();
}

void TForm1::BringToFront()
{
    // An open modal dialog blocks input to this window, so the dialog is brought forward in its
    // place.
    QWidget *Front = QApplication::activeModalWidget();
    if (Front == nullptr) {
        Front = this;
    }
    Front->raise();
    if (!FWithoutActivating) {
        Front->activateWindow();
    }
    SendPendingX11Requests();
}

// Runs on each show the program asks for, and directly from SetStayOnTop when the window stayed
// visible.
void TForm1::FormShow()
{
    if (!FPlacesItself) {
        DisplayProjectActionExecute();
        return;
    }
    move(ShowPlace());
    // isVisible() is already true here, so the project shown now is marked as viewed, unlike one
    // displayed while the window was hidden.
    DisplayProjectActionExecute();
    Timer2.start();
}

void TForm1::FormHide()
{
    // Where the compositor placed the window, the place Qt reports is made up: the place
    // stored on a desktop that lets the window place itself stays as it was.
    if (!FPlacesItself) {
        return;
    }
    TIniWrites Place;
    Place.WriteInteger(MainSection, TopKey, y());
    Place.WriteInteger(MainSection, LeftKey, x());
    WriteSettings(Place);
}

QPoint TForm1::ShowPlace() const
{
    const QList<TScreenArea> Screens = DesktopScreens();
    if (Screens.isEmpty()) {
        return pos();
    }
    const QPoint Default = DefaultPlace(Screens.first().Geometry, size());
    const TIniFile Ini = Settings();
    // Each coordinate falls back to the default place by itself if its key is missing. The screens
    // may have changed since the place was stored, so it is checked against those present now.
    const QPoint Stored(Ini.ReadInteger(MainSection, LeftKey, Default.x()),
                        Ini.ReadInteger(MainSection, TopKey, Default.y()));
    return PlaceOnScreens(Stored, size(), Screens);
}

// Returns Place with the edges that are less than 10 pixels away moved onto their target; exactly
// 10 does not snap. For a 470 x 188 window and a work area of 1920 x 1040 at (0, 0), the place
// (1455, 845) has its right edge at 1925 and its bottom at 1033, so it becomes (1450, 852).
QPoint TForm1::SnapToEdges(QPoint Place, QSize Size, const QRect &WorkArea)
{
    if (Place.isNull()) {
        return Place;
    }
    // One past the last pixel, as x plus width is for the window too; QRect::right() and bottom()
    // would give one less and leave the window a pixel short.
    const int Right = WorkArea.x() + WorkArea.width();
    const int Bottom = WorkArea.y() + WorkArea.height();
    if (std::abs(Place.x()) < SnapDistance) {
        Place.setX(0);
    }
    if (std::abs(Place.y()) < SnapDistance) {
        Place.setY(0);
    }
    if (std::abs(Place.x() + Size.width() - Right) < SnapDistance) {
        Place.setX(Right - Size.width());
    }
    if (std::abs(Place.y() + Size.height() - Bottom) < SnapDistance) {
        Place.setY(Bottom - Size.height());
    }
    return Place;
}

void TForm1::Timer2Timer()
{
    // The timer repeats, so it is stopped here, or it would set the fade back to step 0 every 100
    // ms.
    Timer2.stop();
    FFadeStep = 0;
    FFadeTimer.start();
}

void TForm1::FadeStep()
{
    // False when the window was shown without being made invisible first, as after a change of
    // stay-on-top; its opacity then stays as it is while the steps run out.
    if (FTranslucent) {
        SetOpacity(10.0 * FFadeStep / 255.0);
    }
    ++FFadeStep;
    // The call with FFadeStep 25 sets 250 of 255, counts to 26 and goes on to full opacity at
    // once, so no 27th tick is needed.
    if (FFadeStep >= FadeSteps) {
        FFadeTimer.stop();
        FTranslucent = false;
        SetOpacity(1.0);
    }
}

void TForm1::SetOpacity(qreal Opacity)
{
    setWindowOpacity(Opacity);
    // Each step reaches the screen when it is set, not with the next input.
    SendPendingX11Requests();
}

void TForm1::SetStayOnTop(bool StayOnTop)
{
    // Changing a window flag hides and rebuilds the window, so a call that changes nothing must
    // end here to avoid a flicker.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == StayOnTop) {
        return;
    }
    // Has to be read before the flag changes, as the change itself can hide the window.
    const bool WasVisible = isVisible();
    // While this is set, hideEvent does not take the rebuild for a real hide: it stores no place
    // and leaves a running fade alone.
    FRebuilding = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
    FRebuilding = false;
    if (!WasVisible) {
        return;
    }
    // The window was rebuilt with its new style: it shows again as when it is shown anew.
    if (isVisible()) {
        // No show event follows for a window that is still visible, so the handler is called
        // directly; in the other case show() leads to it.
        FormShow();
    } else {
        show();
    }
}

void TForm1::Image1Click()
{
    // Hides rather than closes: the form and its projects stay for the next show, and hideEvent
    // stores the place and ends a running fade.
    hide();
}

void TForm1::StripPressed(const QPoint &GlobalPos)
{
    QWindow *Native = windowHandle();
    // The window system takes over the whole drag if it can. The handle is null as long as no
    // native window exists.
    if (Native != nullptr && Native->startSystemMove()) {
        return;
    }
    // No system move here (no window manager): the strip drags the window itself.
    FDragging = true;
    // The distance from the window's corner to the pointer, kept for the whole drag. With the
    // window at (500, 300) and a press at (600, 305) it is (100, 5); a pointer at (650, 355) then
    // puts the window at (550, 350).
    FDragOffset = GlobalPos - pos();
}

void TForm1::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. The window then keeps its place and does not fade in again.
    if (!Event->spontaneous()) {
        Guarded([this] { FormShow(); });
    }
}

void TForm1::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    if (Event->spontaneous() || FRebuilding) {
        return;
    }
    // A fade still running ends with the window.
    Timer2.stop();
    FFadeTimer.stop();
    FDragging = false;
    // A hidden window must not keep a half-faded opacity: a later show that does not start from 0
    // would begin with it.
    if (FTranslucent) {
        FTranslucent = false;
        SetOpacity(1.0);
    }
    Guarded([this] { FormHide(); });
}

void TForm1::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
    if (!FPlacesItself) {
        return;
    }
    Guarded([this] {
        const QPoint Place = pos();
        const QPoint Snapped =
            SnapToEdges(Place, size(), WorkAreaFor(QRect(Place, size()), DesktopScreens()));
        // move() brings another moveEvent. For the same work area a snapped place comes back from
        // SnapToEdges unchanged, so the second pass moves nothing and the recursion ends.
        if (Snapped != Place) {
            move(Snapped);
        }
    });
}

void TForm1::contextMenuEvent(QContextMenuEvent *Event)
{
    // Where the desktop has no notification area, the pop-up is the way to the commands: a
    // right click on it, outside the description box with its own menu, opens the tray menu.
    PopupMenu1->popup(Event->globalPos());
    Event->accept();
}

// Returns true for the mouse events it uses up, so the control does not see them; what it leaves
// alone goes on as usual.
bool TForm1::eventFilter(QObject *Watched, QEvent *Event)
{
    const auto Type = Event->type();
    const bool Mine =
        Watched == Image2 || Watched == Image1 || Watched == TarvolinkImage || Watched == Label1;
    if (!Mine || (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease &&
                  Type != QEvent::MouseMove)) {
        return QWidget::eventFilter(Watched, Event);
    }
    const auto *Mouse = static_cast<QMouseEvent *>(Event);
    // Screen coordinates, because positions within the strip shift along with the window while it
    // is dragged.
    const QPoint Global = Mouse->globalPosition().toPoint();
    bool Handled = true;
    Guarded([&] {
        if (Watched == Image2) {
            if (Type == QEvent::MouseButtonPress && Mouse->button() == Qt::LeftButton) {
                StripPressed(Global);
            } else if (Type == QEvent::MouseMove && FDragging) {
                // Measured from the press and not from the last move, so a window held by a
                // snapped edge comes free once the pointer has gone 10 pixels or more past it.
                move(Global - FDragOffset);
            } else if (Type == QEvent::MouseButtonRelease) {
                FDragging = false;
            }
            return;
        }
        if (Type != QEvent::MouseButtonRelease || Mouse->button() != Qt::LeftButton) {
            // A click counts on the release of the left button. Presses are used up here, while
            // moves and releases of other buttons go on to the control.
            Handled = Type == QEvent::MouseButtonPress;
            return;
        }
        const auto *Control = static_cast<QWidget *>(Watched);
        // Letting go outside the control cancels the click, as with an ordinary button.
        if (!Control->rect().contains(Mouse->position().toPoint())) {
            return;
        }
        if (Watched == Image1) {
            Image1Click();
        } else if (Watched == Label1) {
            Label1Click();
        } else if (Watched == TarvolinkImage) {
            TarvolinkImageClick();
        }
    });
    return Handled;
}
