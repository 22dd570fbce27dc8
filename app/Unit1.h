#pragma once

#include "app/Services.h"
#include "feed/Error.h"
#include "feed/FeedReader.h"
#include "feed/FeedUpdate.h"
#include "feed/ProjectInfo.h"
#include "settings/ProgramFiles.h"

#include <QAction>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;
class TFrmAbout;
class TFrmOptions;
class TTrayIcon;
class TTrayStatusIcon;

// The main window: the borderless notification window that shows one project at a time. It
// also owns the program's commands, the tray icon with its menu, the poll and the projects.
//
// The start-up, the commands and the tray live in app/Unit1.cpp; the window's look,
// placement, fade-in and the project display live in window/.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(TServices Services, QWidget *Parent = nullptr);
    ~TForm1() override;

    // The start-up: builds the tables, loads the category list and the settings, runs the
    // first poll. On failure shows the failing step's text and returns false; the program
    // then ends.
    bool FormCreate();
    // Stops the poll and frees the projects and the categories.
    void ReleaseData();
    // Removes every project, or only the viewed ones, then refreshes the display.
    void DeleteProjects(bool OnlyViewed);

    // The About dialog, created by the program entry right after this window.
    void SetAboutDialog(TFrmAbout *About) { FrmAbout = About; }

    // Commands (ActionList1): the menu, the tray click and the program's own code all
    // trigger these actions.
    QAction *ShowProjectsAction = nullptr;
    QAction *DeleteReadAction = nullptr;
    QAction *UpdateAction = nullptr;
    QAction *OptionsAction = nullptr;
    QAction *AboutAction = nullptr;
    QAction *ExitAction = nullptr;
    QAction *DisplayProjectAction = nullptr;

    // The tray icon and its menu.
    TTrayIcon *CoolTrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    // The icon's signs of where things stand: tooltip, count of new projects, greyed look.
    TTrayStatusIcon *TrayStatus = nullptr;

    // The notification window's controls.
    QLabel *Image2 = nullptr;            // drag strip
    QLabel *Image1 = nullptr;            // close button
    QFrame *Shape1 = nullptr;            // framed body
    QWidget *Panel2 = nullptr;           // holds the project display
    QFrame *Bevel1 = nullptr;            // frame around the fields
    QLabel *TarvolinkImage = nullptr;    // the exchange's logo
    QLabel *Label1 = nullptr;            // title
    QLabel *Label5 = nullptr;            // budget
    QLabel *Label6 = nullptr;            // publication time
    QTextEdit *Memo1 = nullptr;          // description
    QLabel *Label4 = nullptr;            // category
    QToolButton *SpeedButton1 = nullptr; // previous
    QLabel *Label7 = nullptr;            // counter
    QToolButton *SpeedButton2 = nullptr; // next
    QToolButton *SpeedButton3 = nullptr; // delete

    // The fade-in timer: fires once, 100 ms after the window appeared.
    QTimer Timer2;

    // The projects, the categories and the watched flags the feed reading consults.
    TProjectList Projects;
    QStringList Categories;
    QStringList CategoryKeys;
    TCategoryFilter Filter;
    // The index in Projects of the project on display, and its link for the title click.
    int CurrentIndex = 0;
    QString CurrentLink;

    TFrmOptions *FrmOptions = nullptr;
    TFrmAbout *FrmAbout = nullptr;

    // The update command and the poll timer Timer1; null before the start-up made it.
    TFeedUpdate *Update() const { return FUpdate.get(); }

    const TServices &Services() const { return FServices; }
    // Where the program's files lie (settings/ProgramFiles.h), decided when the window is
    // made.
    QString ProgramFolder() const { return FFiles.ProgramFolder(); }
    QString SettingsFile() const { return FFiles.SettingsFile(); }
    // The settings store: the settings file, with the distributor's defaults when the
    // program folder is read-only.
    TIniFile Settings() const { return FFiles.Settings(); }
    // Makes Writes in one replacement of the settings file. A failure goes to the error
    // report once for each reason, until a write goes well again.
    void WriteSettings(const TIniWrites &Writes);

    // Window behaviour (window/).
    void ShowProjectsActionExecute();
    // The show command for projects that just arrived: as ShowProjectsAction, but a window
    // already open comes forward without taking the keyboard.
    void ShowNewProjects();
    void DisplayProjectActionExecute();
    void GoToProject(int Index);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Label1Click();
    void TarvolinkImageClick();
    void Image1Click();
    void Timer2Timer();
    void SetStayOnTop(bool StayOnTop);
    // The place the window goes to when shown: the stored place, or the default place on
    // the primary screen, wholly inside a screen's work area (window/Placement.h).
    QPoint ShowPlace() const;
    // The snapping rules for a window of Size moved to Place on a screen with WorkArea.
    static QPoint SnapToEdges(QPoint Place, QSize Size, const QRect &WorkArea);

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // app/Unit1.cpp
    void CreateActions();
    void CreateTrayIcon();
    void UpdateActionExecute();
    void OptionsActionExecute();
    void AboutActionExecute();
    void ExitActionExecute();
    void DeleteReadActionExecute();
    // app/Form1Status.cpp: the tray icon's signs and the way to the categories.
    void CreateTrayStatus();
    void ConnectTrayStatus();
    void ChooseCategories();

    // window/
    void CreateWindowControls();
    void CreateKeys();
    void FormShow();
    void FormHide();

    TServices FServices;
    TProgramFiles FFiles;
    std::unique_ptr<TFeedUpdate> FUpdate;
    TReportOnce FSettingsReport;
    // Set when the session ends: the program then closes without asking.
    bool FAskBeforeClosing = true;
    // Set when the program ends for good: a dialog closed meanwhile counts for nothing.
    bool FEnding = false;
    int FFadeStep = 0;

    // Window internals (window/).
    void BringToFront();
    void FadeStep();
    void SetOpacity(qreal Opacity);
    void StripPressed(const QPoint &GlobalPos);
    QTimer FFadeTimer;               // the fade-in's steps, 25 ms apart
    bool FTranslucent = false;       // the show command made the window start invisible
    bool FRebuilding = false;        // the window style is changing: its hiding stores no place
    bool FDragging = false;          // the strip moves the window itself (no system move here)
    bool FPlacesItself = true;       // the window system lets the window place and fade itself
    bool FWithoutActivating = false; // the show command runs for projects that just arrived
    QPoint FDragOffset;              // where on the window the strip was pressed
    // Puts Text, the description of Project (null for none), into the description box,
    // unless the box shows it already for the same project.
    void SetDescription(const QString &Text, const TProjectInfo *Project);
    QString FShownDescription;                // what the description box was last given
    const TProjectInfo *FDescribed = nullptr; // and for which project

    // Application internals (app/Unit1.cpp).
public:
    // The desktop asks whether its session may end: from now on the program closes
    // without asking.
    void QueryEndSession();
    // Ends the program at once without asking (the session ends, or the system stops the
    // program): the polls stop and a running download ends, the window hides, storing its
    // place, and Closed follows, also while the exit question is open.
    void EndSession();

Q_SIGNALS:
    // The window was closed for good: the program ends.
    void Closed();
};
