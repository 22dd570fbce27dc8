// The pop-up: its look, the project it draws, its showing and hiding, dragging by the strip,
// stay-on-top, the command menu on a right click and its keys.

#include "window/PopupWindow.h"

#include "base/Error.h"
#include "desktop/X11Window.h"
#include "feed/DateTime.h"
#include "feed/DisplayLocale.h"
#include "feed/ProjectInfo.h"
#include "window/Artwork.h"
#include "window/Picture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <initializer_list>

namespace {

const QColor WindowColour(255, 255, 221);

// Hints of the window's labels; a screen reader reads a label's hint while it is empty.
const QString TitleHint = QStringLiteral("Кликните мышкой, чтобы перейти к проекту");
const QString BudgetHint = QStringLiteral("Бюджет проекта");
const QString DateHint = QStringLiteral("Дата размещения проекта");
const QString CategoryHint = QStringLiteral("Основная категория проекта");

// The right edge of the date label, which keeps it when the label sizes itself to its text.
constexpr int DateRightEdge = 455;

// Longer titles are cut to 35 characters and "...".
constexpr int TitleLimit = 37;

// The description box shows at most this many characters of a project's text, then "…": the
// box lays out all it holds at once, and a long text would hold the program up.
constexpr qsizetype DescriptionLimit = 10000;

// A run of more characters than this without a blank is no word: a box that wraps at word
// boundaries seeks one through the whole run for every line, which costs the square of its
// length, so such a text wraps anywhere.
constexpr qsizetype LongestWord = 1000;

// The window's faces, in pixel sizes; a close sans-serif face stands in where they are not
// installed.
QFont WindowFont(const QString &Face, int PixelSize, bool Bold = false)
{
    QFont Font;
    Font.setFamilies(
        {Face, QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}

QFont Tahoma(int PixelSize, bool Bold = false)
{
    return WindowFont(QStringLiteral("Tahoma"), PixelSize, Bold);
}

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

// Puts Text on a label that sizes itself to its text and gives the label's accessible name:
// the text, or EmptyName while there is none.
void SetLabelText(QLabel *Label, const QString &Text, const QString &EmptyName)
{
    Label->setText(Text);
    Label->adjustSize();
    Label->setAccessibleName(Text.isEmpty() ? EmptyName : Text);
}

QString ShortTitle(const QString &Title)
{
    return Title.size() > TitleLimit ? Title.left(TitleLimit - 2) + QStringLiteral("...") : Title;
}

QString BoundedDescription(const QString &Text)
{
    if (Text.size() <= DescriptionLimit) {
        return Text;
    }
    // Never half of a character that takes two.
    const qsizetype Cut =
        Text.at(DescriptionLimit - 1).isHighSurrogate() ? DescriptionLimit - 1 : DescriptionLimit;
    return Text.left(Cut) + u'…';
}

bool HasRunBeyondWords(const QString &Text)
{
    qsizetype Run = 0;
    for (const QChar C : Text) {
        Run = C.isSpace() ? 0 : Run + 1;
        if (Run > LongestWord) {
            return true;
        }
    }
    return false;
}

// The regional long time format without the time zone: the time shown is always local.
QString LongTimeFormat(const QLocale &Locale)
{
    const QString Format = Locale.timeFormat(QLocale::LongFormat);
    QString Result;
    bool Quoted = false;
    for (const QChar C : Format) {
        if (C == u'\'') {
            Quoted = !Quoted;
        }
        if (Quoted || C != u't') {
            Result += C;
        }
    }
    Result.remove(QStringLiteral("()"));
    return Result.simplified();
}

// The moment in local time: the regional short date, then a blank and the regional long
// time unless it is midnight.
QString PublishedText(TDateTime Published)
{
    const QDateTime When = DateTimeToQt(Published).toLocalTime();
    const QLocale Locale = DisplayLocale();
    QString Text = Locale.toString(When.date(), QLocale::ShortFormat);
    if (When.time() != QTime(0, 0)) {
        Text += u' ' + Locale.toString(When.time(), LongTimeFormat(Locale));
    }
    return Text;
}

// Hints would render mark-up that the feed put into a title: such a title is turned into
// text that shows its characters.
QString PlainHint(const QString &Text)
{
    return Qt::mightBeRichText(Text) ? Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal) : Text;
}

// Shares the window's keys with the description box, which is for reading: its cursor moves
// and selects, its text is copied, but nothing is typed into it. A window's key with Shift,
// Ctrl, Alt or Meta is the box's (Shift+End selects to the end of the line, Ctrl+End goes to
// the end of the text), and so are the arrow keys while text is selected in it; the window's
// keys alone are the window's. A box that is read only claims none of its keys from the
// window's shortcuts itself, so the ones it keeps are claimed here.
class TDescriptionKeys : public QObject
{
public:
    TDescriptionKeys(QTextEdit *Box, QList<int> Keys) : QObject(Box), FBox(Box), FKeys(Keys)
    {
        Box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FBox || Event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        const auto *Key = static_cast<QKeyEvent *>(Event);
        const int Code = Key->key();
        if (!FKeys.contains(Code)) {
            return false;
        }
        const bool Arrow = Code == Qt::Key_Left || Code == Qt::Key_Right;
        const bool Modified = (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
        if (Modified || (Arrow && FBox->textCursor().hasSelection())) {
            // The box's: it gets the key, the window's shortcut does not.
            Event->accept();
        } else {
            // Not the box's: the window's shortcut takes the key.
            Event->ignore();
        }
        return true;
    }

private:
    QTextEdit *FBox;
    QList<int> FKeys;
};

} // namespace

TPopupWindow::TPopupWindow(const QString &Platform, TPlaceStore Store, QWidget *Parent)
    : QWidget(Parent), FPlacement(TPlacementPolicy::For(
                           Platform.isEmpty() ? QGuiApplication::platformName() : Platform, *this,
                           FFade, std::move(Store)))
{
    CreateControls();
    CreateKeys();
}

TPopupWindow::~TPopupWindow() = default;

void TPopupWindow::CreateControls()
{
    setObjectName(QStringLiteral("PopupWindow"));
    // On X11 the window is a notification of the desktop (desktop/X11Window.h): no task, no
    // attention flag, and the keyboard only after a click into it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | TX11Notification::NotificationFlags());
    FNotification = new TX11Notification(this);
    // Projects that arrive while the user types elsewhere must not take the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QStringLiteral("Информер новых проектов Tarvolink"));
    setAccessibleName(windowTitle());
    setWindowIcon(ProgramIcon());
    setFixedSize(470, 188);
    setFont(WindowFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, WindowColour);
    Colours.setColor(QPalette::Base, WindowColour);
    setPalette(Colours);
    setAutoFillBackground(true);

    TControls &C = FControls;
    C.DragStrip = new TPicture(PaintDragStrip, QRectF(0, 0, 470, 8), this);
    C.DragStrip->setObjectName(QStringLiteral("DragStrip"));
    C.DragStrip->setGeometry(0, 0, 470, 8);
    C.DragStrip->setAccessibleName(QStringLiteral("Полоса для перетаскивания окна"));

    C.CloseButton = new TPicture(PaintCloseButton, QRectF(0, 0, 7, 7), this);
    C.CloseButton->setObjectName(QStringLiteral("CloseButton"));
    C.CloseButton->setGeometry(462, 1, 7, 7);
    C.CloseButton->setCursor(Qt::PointingHandCursor);
    C.CloseButton->setToolTip(QStringLiteral("Закрыть окно"));
    C.CloseButton->setAccessibleName(C.CloseButton->toolTip());

    C.Body = new QFrame(this);
    C.Body->setObjectName(QStringLiteral("Body"));
    C.Body->setGeometry(0, 8, 470, 180);
    C.Body->setFrameStyle(QFrame::Box | QFrame::Plain);
    C.Body->setLineWidth(1);
    SetTextColour(C.Body, Qt::black);
    C.Body->setAccessibleName(QStringLiteral("Рамка окна"));

    C.ProjectPanel = new QWidget(this);
    C.ProjectPanel->setObjectName(QStringLiteral("ProjectPanel"));
    C.ProjectPanel->setGeometry(1, 10, 468, 177);
    C.ProjectPanel->setAutoFillBackground(true);
    C.ProjectPanel->setAccessibleName(QStringLiteral("Информация о проекте"));
    QWidget *Panel = C.ProjectPanel;

    C.FieldsFrame = new QFrame(Panel);
    C.FieldsFrame->setObjectName(QStringLiteral("FieldsFrame"));
    C.FieldsFrame->setGeometry(8, 24, 453, 145);
    C.FieldsFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    C.FieldsFrame->setAccessibleName(QStringLiteral("Рамка полей проекта"));

    C.Logo = new TPicture(PaintProgramLogo, QRectF(0, 0, 16, 16), Panel);
    C.Logo->setObjectName(QStringLiteral("Logo"));
    C.Logo->setGeometry(8, 2, 32, 32);
    C.Logo->setCursor(Qt::PointingHandCursor);
    C.Logo->setAccessibleName(QStringLiteral("Сайт Tarvolink"));

    C.TitleLabel =
        MakeLabel(Panel, QStringLiteral("TitleLabel"), {32, 2}, Tahoma(13, true), TitleHint);
    SetTextColour(C.TitleLabel, Qt::blue);
    C.TitleLabel->setCursor(Qt::PointingHandCursor);
    C.TitleLabel->setAccessibleDescription({});

    C.BudgetLabel =
        MakeLabel(Panel, QStringLiteral("BudgetLabel"), {16, 32}, Tahoma(11, true), BudgetHint);
    SetTextColour(C.BudgetLabel, Qt::red);

    C.DateLabel =
        MakeLabel(Panel, QStringLiteral("DateLabel"), {DateRightEdge, 32}, Tahoma(11), DateHint);
    C.DateLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);

    C.Description = new QTextEdit(Panel);
    C.Description->setObjectName(QStringLiteral("Description"));
    C.Description->setGeometry(16, 48, 436, 73);
    C.Description->setFrameShape(QFrame::NoFrame);
    C.Description->setFont(Tahoma(11));
    C.Description->setAcceptRichText(false);
    // For reading: its text is selected with the mouse or the keys and copied, never changed;
    // its cursor shows where the keys select from.
    C.Description->setReadOnly(true);
    C.Description->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    C.Description->setLineWrapMode(QTextEdit::WidgetWidth);
    C.Description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    C.Description->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    C.Description->document()->setDocumentMargin(2);
    C.Description->setAccessibleName(QStringLiteral("Описание проекта"));

    C.CategoryLabel =
        MakeLabel(Panel, QStringLiteral("CategoryLabel"), {16, 128}, Tahoma(11), CategoryHint);
    SetTextColour(C.CategoryLabel, Qt::blue);

    C.PreviousButton = MakeButton(Panel, QStringLiteral("PreviousButton"), {348, 144, 16, 16},
                                  PreviousIcon(), {9, 9}, QStringLiteral("Предыдущий проект"));
    C.CounterLabel = MakeLabel(Panel, QStringLiteral("CounterLabel"), {368, 144}, Tahoma(11), {});
    C.CounterLabel->setFixedSize(41, 13);
    C.CounterLabel->setAlignment(Qt::AlignCenter);
    C.NextButton = MakeButton(Panel, QStringLiteral("NextButton"), {413, 144, 16, 16}, NextIcon(),
                              {9, 9}, QStringLiteral("Следующий проект"));
    C.DeleteButton = MakeButton(Panel, QStringLiteral("DeleteButton"), {437, 144, 16, 16},
                                DeleteIcon(), {10, 10}, QStringLiteral("Удалить проект из памяти"));

    connect(C.PreviousButton, &QToolButton::clicked, this, &TPopupWindow::PreviousRequested);
    connect(C.NextButton, &QToolButton::clicked, this, &TPopupWindow::NextRequested);
    connect(C.DeleteButton, &QToolButton::clicked, this, &TPopupWindow::DeleteRequested);
    for (QWidget *Clickable :
         {static_cast<QWidget *>(C.DragStrip), static_cast<QWidget *>(C.CloseButton),
          static_cast<QWidget *>(C.Logo), static_cast<QWidget *>(C.TitleLabel)}) {
        Clickable->installEventFilter(this);
    }
}

void TPopupWindow::CreateKeys()
{
    QList<int> Taken;
    const auto Bind = [this, &Taken](std::initializer_list<Qt::Key> Keys,
                                     std::function<void()> Command) {
        auto *Shortcut = new QShortcut(this);
        QList<QKeySequence> Sequences;
        for (const Qt::Key Key : Keys) {
            Sequences.append(QKeySequence(Key));
            Taken.append(Key);
        }
        Shortcut->setKeys(Sequences);
        Shortcut->setContext(Qt::WindowShortcut);
        Shortcut->setAutoRepeat(true);
        connect(Shortcut, &QShortcut::activated, this,
                [Command = std::move(Command)] { Guarded(Command); });
    };
    Bind({Qt::Key_Left, Qt::Key_PageUp}, [this] { Q_EMIT PreviousRequested(); });
    Bind({Qt::Key_Right, Qt::Key_PageDown}, [this] { Q_EMIT NextRequested(); });
    Bind({Qt::Key_Home}, [this] { Q_EMIT FirstRequested(); });
    Bind({Qt::Key_End}, [this] { Q_EMIT LastRequested(); });
    Bind({Qt::Key_Delete}, [this] { Q_EMIT DeleteRequested(); });
    Bind({Qt::Key_Return, Qt::Key_Enter}, [this] { Q_EMIT TitleClicked(); });
    Bind({Qt::Key_Escape}, [this] { CloseButtonClick(); });
    new TDescriptionKeys(FControls.Description, Taken);
}

void TPopupWindow::ShowProject(const TProjectInfo &Project, int Number, int Count)
{
    const TControls &C = FControls;
    C.TitleLabel->setToolTip(PlainHint(Project.Title));
    SetLabelText(C.TitleLabel, ShortTitle(Project.Title), TitleHint);
    if (!Project.Title.isEmpty()) {
        C.TitleLabel->setAccessibleName(Project.Title);
    }
    SetDescription(BoundedDescription(Project.Description), &Project);
    SetLabelText(C.CategoryLabel, Project.Category, CategoryHint);
    SetLabelText(C.BudgetLabel, Project.Budget, BudgetHint);
    SetLabelText(C.DateLabel, PublishedText(Project.Published), DateHint);
    C.CounterLabel->setText(QStringLiteral("%1 из %2").arg(Number).arg(Count));
    FinishDisplay();
}

void TPopupWindow::ShowNoProject(bool NothingWatched)
{
    const TControls &C = FControls;
    SetLabelText(C.TitleLabel, {}, TitleHint);
    SetLabelText(C.CategoryLabel, QStringLiteral("Категория: "), CategoryHint);
    SetLabelText(C.BudgetLabel, QStringLiteral("Бюджет: "), BudgetHint);
    SetLabelText(C.DateLabel, {}, DateHint);
    // With no category watched no project can come: the list says so.
    SetDescription(NothingWatched ? QStringLiteral("НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ")
                                  : QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"),
                   nullptr);
    C.CounterLabel->setText(QStringLiteral("0 из 0"));
    FinishDisplay();
}

void TPopupWindow::FinishDisplay()
{
    const TControls &C = FControls;
    C.DateLabel->move(DateRightEdge - C.DateLabel->width(), C.DateLabel->y());
    C.CounterLabel->setAccessibleName(C.CounterLabel->text());
}

void TPopupWindow::SetDescription(const QString &Text, const TProjectInfo *Project)
{
    QTextEdit *Box = FControls.Description;
    // The refresh after every poll shows the same project again, mostly: the box keeps it,
    // with the place of its cursor. Another project starts the box afresh.
    if (Project == FDescribed && Text == FShownDescription && !Box->document()->isModified()) {
        return;
    }
    Box->setWordWrapMode(HasRunBeyondWords(Text) ? QTextOption::WrapAnywhere
                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    Box->setPlainText(Text);
    FShownDescription = Text;
    FDescribed = Project;
}

void TPopupWindow::ShowOrRaise(TKeyboard Keyboard)
{
    const QScopedValueRollback WithoutActivating(FWithoutActivating, Keyboard == TKeyboard::Leave);
    if (isMinimized()) {
        showNormal();
    } else if (isVisible()) {
        BringToFront();
    } else {
        FPlacement->BeforeShow();
        show();
        SendPendingX11Requests();
    }
}

void TPopupWindow::BringToFront()
{
    QWidget *Front = QApplication::activeModalWidget();
    if (Front == nullptr) {
        Front = this;
    }
    Front->raise();
    // A notification takes the keyboard only from a click into it.
    if (!FWithoutActivating && !Front->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        Front->activateWindow();
    }
    SendPendingX11Requests();
}

void TPopupWindow::PlaceAndRefresh()
{
    FPlacement->Showing();
    Q_EMIT Showing();
}

void TPopupWindow::SetStayOnTop(bool StayOnTop)
{
    FNotification->SetStaysOnTop(StayOnTop);
}

bool TPopupWindow::StaysOnTop() const
{
    return FNotification->StaysOnTop();
}

void TPopupWindow::CloseButtonClick()
{
    hide();
}

void TPopupWindow::StripPressed(const QPoint &GlobalPos)
{
    // A window the window manager does not manage is not moved by it, whatever Qt says.
    QWindow *Native = windowHandle();
    if (Native != nullptr && !windowFlags().testFlag(Qt::X11BypassWindowManagerHint) &&
        Native->startSystemMove()) {
        return;
    }
    // No system move here (no window manager, or one that leaves the window alone): the strip
    // drags the window itself.
    FDragging = true;
    FDragOffset = GlobalPos - pos();
}

void TPopupWindow::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!Event->spontaneous()) {
        Guarded([this] { PlaceAndRefresh(); });
    }
}

void TPopupWindow::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    if (Event->spontaneous()) {
        return;
    }
    FDragging = false;
    Guarded([this] { FPlacement->Hidden(); });
}

void TPopupWindow::closeEvent(QCloseEvent *Event)
{
    // The owner decides, and hides the window when the program ends.
    Event->ignore();
    Q_EMIT CloseRequested();
}

void TPopupWindow::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
    Guarded([this] { FPlacement->Moved(); });
}

void TPopupWindow::contextMenuEvent(QContextMenuEvent *Event)
{
    // Where the desktop has no notification area, the pop-up is the way to the commands: a
    // right click on it, outside the description box with its own menu, opens the tray menu.
    if (FMenu == nullptr) {
        QWidget::contextMenuEvent(Event);
        return;
    }
    FMenu->popup(Event->globalPos());
    Event->accept();
}

bool TPopupWindow::eventFilter(QObject *Watched, QEvent *Event)
{
    const TControls &C = FControls;
    const auto Type = Event->type();
    const bool Mine = Watched == C.DragStrip || Watched == C.CloseButton || Watched == C.Logo ||
                      Watched == C.TitleLabel;
    if (!Mine || (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease &&
                  Type != QEvent::MouseMove)) {
        return QWidget::eventFilter(Watched, Event);
    }
    const auto *Mouse = static_cast<QMouseEvent *>(Event);
    const QPoint Global = Mouse->globalPosition().toPoint();
    bool Handled = true;
    Guarded([&] {
        if (Watched == C.DragStrip) {
            if (Type == QEvent::MouseButtonPress && Mouse->button() == Qt::LeftButton) {
                StripPressed(Global);
            } else if (Type == QEvent::MouseMove && FDragging) {
                move(Global - FDragOffset);
            } else if (Type == QEvent::MouseButtonRelease) {
                FDragging = false;
            }
            return;
        }
        if (Type != QEvent::MouseButtonRelease || Mouse->button() != Qt::LeftButton) {
            Handled = Type == QEvent::MouseButtonPress;
            return;
        }
        const auto *Control = static_cast<QWidget *>(Watched);
        if (!Control->rect().contains(Mouse->position().toPoint())) {
            return;
        }
        if (Watched == C.CloseButton) {
            CloseButtonClick();
        } else if (Watched == C.TitleLabel) {
            Q_EMIT TitleClicked();
        } else if (Watched == C.Logo) {
            Q_EMIT LogoClicked();
        }
    });
    return Handled;
}
