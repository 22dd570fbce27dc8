#pragma once

#include "window/Fade.h"
#include "window/PlacementPolicy.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;
class TX11Notification;
struct TProjectInfo;

// The pop-up: the small borderless window near the lower right corner of the screen that
// shows one project at a time, with its title as a link, its budget, publication time,
// description and category, a counter and the buttons that step through the projects and
// delete the one on display. It is dragged by the strip along its top edge and hidden by the
// close button in the strip's corner. What it shows and what its buttons do is its owner's:
// it draws the project it is given and tells what the user asked for.
class TPopupWindow : public QWidget
{
    Q_OBJECT
public:
    // The controls, by their place from the top: the drag strip and its close button, the
    // framed body and the panel in it, the logo, the title, budget and date labels, the frame
    // around the project's fields, the description, the category label, and the row of the
    // previous button, the counter, the next and the delete button.
    struct TControls
    {
        QLabel *DragStrip = nullptr;
        QLabel *CloseButton = nullptr;
        QFrame *Body = nullptr;
        QWidget *ProjectPanel = nullptr;
        QFrame *FieldsFrame = nullptr;
        QLabel *Logo = nullptr;
        QLabel *TitleLabel = nullptr;
        QLabel *BudgetLabel = nullptr;
        QLabel *DateLabel = nullptr;
        QTextEdit *Description = nullptr;
        QLabel *CategoryLabel = nullptr;
        QToolButton *PreviousButton = nullptr;
        QLabel *CounterLabel = nullptr;
        QToolButton *NextButton = nullptr;
        QToolButton *DeleteButton = nullptr;
    };

    // Whether the show command takes the keyboard to the window: not for projects that
    // arrive while the user types elsewhere.
    enum class TKeyboard
    {
        Take,
        Leave,
    };

    // Platform is the window system Qt names ("xcb", "wayland"...), which decides once who
    // places the window (window/PlacementPolicy.h); Store keeps its place between showings.
    TPopupWindow(const QString &Platform, TPlaceStore Store, QWidget *Parent = nullptr);
    ~TPopupWindow() override;

    const TControls &Controls() const { return FControls; }
    const TFade &Fade() const { return FFade; }
    const TPlacementPolicy &Placement() const { return *FPlacement; }

    // Shows Project, number Number of Count in the list.
    void ShowProject(const TProjectInfo &Project, int Number, int Count);
    // Shows the empty list: no project loaded, or, with NothingWatched, no category chosen.
    void ShowNoProject(bool NothingWatched);

    // The show command: a minimised window comes back; a visible one comes forward (an open
    // modal dialog first), a hidden one shows. It then places itself and fades in where the
    // window system lets it.
    void ShowOrRaise(TKeyboard Keyboard = TKeyboard::Take);
    // Keeps the window above other windows or not, at once and from its next showing, as the
    // window manager lets a program choose (desktop/X11Window.h); the window stays the one it
    // is.
    void SetStayOnTop(bool StayOnTop);
    bool StaysOnTop() const;
    // The menu a right click on the window opens, outside the description box; it lives as
    // long as the window.
    void SetMenu(QMenu *Menu) { FMenu = Menu; }
    // The close button: hides the window.
    void CloseButtonClick();

Q_SIGNALS:
    // The window shows: what it shows is to be refreshed.
    void Showing();
    // The user asked for the previous, next, first or last project, to delete the one on
    // display, to open its page (the title) or the exchange's home page (the logo).
    void PreviousRequested();
    void NextRequested();
    void FirstRequested();
    void LastRequested();
    void DeleteRequested();
    void TitleClicked();
    void LogoClicked();
    // The window system asked the window to close (Alt+F4): the program's exit.
    void CloseRequested();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    void CreateKeys();
    // The show handler: the window goes to its place, is refreshed and fades in.
    void PlaceAndRefresh();
    void BringToFront();
    void StripPressed(const QPoint &GlobalPos);
    // Puts Text, the description of Project (null for none), into the description box,
    // unless the box shows it already for the same project.
    void SetDescription(const QString &Text, const TProjectInfo *Project);
    void FinishDisplay();

    TControls FControls;
    TFade FFade{*this};
    std::unique_ptr<TPlacementPolicy> FPlacement;
    QMenu *FMenu = nullptr;
    // Its side of a notification on X11: marks, stay-on-top, the keyboard after a click.
    TX11Notification *FNotification = nullptr;
    // The strip moves the window itself (no system move here).
    bool FDragging = false;
    QPoint FDragOffset;
    // The show command runs for projects that just arrived.
    bool FWithoutActivating = false;
    QString FShownDescription;                // what the description box was last given
    const TProjectInfo *FDescribed = nullptr; // and for which project
};
