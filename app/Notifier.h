#pragma once

#include "base/Error.h"
#include "base/Services.h"
#include "feed/FeedReader.h"
#include "feed/FeedUpdate.h"
#include "feed/ProjectBrowser.h"
#include "feed/ProjectInfo.h"
#include "settings/CategoryList.h"
#include "settings/ProgramFiles.h"
#include "window/PopupWindow.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class TAboutDialog;
class TDesktopNotifications;
class TOptionsDialog;
class TTrayIcon;
class TTrayStatusIcon;

// The program: its commands, the tray icon with its menu and its signs of where things stand,
// the polls and the hold of their announcements, the projects and which of them is on display,
// the categories and the settings. It tells the pop-up what to show and does what the user
// asks there.
class TNotifier : public QObject
{
    Q_OBJECT
public:
    // The commands, one action each: the tray menu, the tray click, the pop-up and the
    // program's own code all trigger these.
    struct TActions
    {
        QAction *ShowProjects = nullptr;
        QAction *DeleteViewed = nullptr;
        QAction *Update = nullptr;
        QAction *Options = nullptr;
        QAction *About = nullptr;
        QAction *Exit = nullptr;
        // Refreshes the pop-up from the projects and the position on display; every change
        // of either ends with it. It has no menu item.
        QAction *DisplayProject = nullptr;

        // Every action, in the order above.
        QList<QAction *> All() const;
    };

    explicit TNotifier(TServices Services, QObject *Parent = nullptr);
    ~TNotifier() override;

    // The start-up: reads the category list and the settings, fills the options dialog and
    // runs the first poll. On failure shows the failing step's text and returns false; the
    // program then ends.
    bool Start();
    // Stops the poll and frees the projects and the categories.
    void ReleaseData();
    // Removes every project, or only the viewed ones, then refreshes the display.
    void DeleteProjects(bool OnlyViewed);

    // The About dialog, made by the program entry right after the start-up.
    void SetAboutDialog(TAboutDialog *About) { FAbout = About; }

    const TActions &Actions() const { return FActions; }
    TTrayIcon *TrayIcon() const { return FTrayIcon; }
    QMenu *TrayMenu() const { return FTrayMenu; }
    // The icon's signs of where things stand: tooltip, count of new projects, greyed look.
    TTrayStatusIcon *TrayStatus() const { return FTrayStatus; }
    TPopupWindow &Window() const { return *FWindow; }
    // Null before the start-up made it.
    TOptionsDialog *OptionsDialog() const { return FOptions; }

    TProjectList &Projects() { return FProjects; }
    TProjectBrowser &Browser() { return FBrowser; }
    // The categories with their watched flags, which the options dialog shows.
    TCategoryList &Categories() { return FCategories; }
    // The update command and the poll timer; null before the start-up made them.
    TFeedUpdate *Update() const { return FUpdate.get(); }

    const TServices &Services() const { return FServices; }
    // Where the program's files lie (settings/ProgramFiles.h), decided when the program is
    // made.
    QString ProgramFolder() const { return FFiles.ProgramFolder(); }
    QString SettingsFile() const { return FFiles.SettingsFile(); }
    // The settings store: the settings file, with the distributor's defaults when the
    // program folder is read-only.
    TIniFile Settings() const { return FFiles.Settings(); }
    // Makes Writes in one replacement of the settings file. A failure goes to the error
    // report once for each reason, until a write goes well again.
    void WriteSettings(const TIniWrites &Writes);

    // The announcement of projects that just arrived: as the show command, but a pop-up
    // already open comes forward without taking the keyboard; where the desktop's
    // notification service announces them (TServices::Announcements), a hidden pop-up stays
    // hidden until the user asks for it.
    void ShowNewProjects();
    // What the display action does.
    void DisplayProject();
    // Puts the display at Index and refreshes it.
    void GoToProject(int Index);
    // The pop-up's buttons and links: the previous and the next project, deleting the one on
    // display, its page and the exchange's home page in the browser.
    void PreviousProject();
    void NextProject();
    void DeleteShownProject();
    void OpenProjectPage();
    void OpenHomePage();

    // The desktop asks whether its session may end: from now on the program closes
    // without asking.
    void QueryEndSession();
    // Ends the program at once without asking (the session ends, or the system stops the
    // program): the polls stop and a running download ends, the pop-up hides, storing its
    // place, and Closed follows, also while the exit question is open.
    void EndSession();

Q_SIGNALS:
    // The program ends.
    void Closed();

private:
    void CreateActions();
    void CreateTrayIcon();
    void ConnectWindow();
    void CreateAnnouncements();
    void CreateTrayStatus();
    void ConnectTrayStatus();
    // The pop-up for projects that just arrived, without the keyboard.
    void ShowPopUpForNewProjects();
    void UpdateExecute();
    void OptionsExecute();
    void AboutExecute();
    // The exit command and the pop-up's closing: asks, unless the session ends, and ends the
    // program; true when it ended.
    bool Close();
    // Hides the pop-up and the tray icon and tells that the program ends.
    void End();
    // The first start's message leads to the categories.
    void ChooseCategories();

    TServices FServices;
    TProgramFiles FFiles;
    TActions FActions;
    TTrayIcon *FTrayIcon = nullptr;
    QMenu *FTrayMenu = nullptr;
    TTrayStatusIcon *FTrayStatus = nullptr;
    // The desktop's notification service for new projects; null where the pop-up comes up.
    TDesktopNotifications *FAnnouncements = nullptr;
    std::unique_ptr<TPopupWindow> FWindow;
    TOptionsDialog *FOptions = nullptr;
    TAboutDialog *FAbout = nullptr;

    TProjectList FProjects;
    TProjectBrowser FBrowser{FProjects};
    TCategoryList FCategories;
    // What the feed reading keeps: the categories' keys, and, at the moment it reads, their
    // check marks and the filter.
    TCategoryFilter FFilter;
    std::unique_ptr<TFeedUpdate> FUpdate;
    TReportOnce FSettingsReport;
    // How the show command treats the keyboard this time.
    TPopupWindow::TKeyboard FKeyboard = TPopupWindow::TKeyboard::Take;
    // Set when the session ends: the program then closes without asking.
    bool FAskBeforeClosing = true;
    // The exit question is open.
    bool FClosing = false;
    // Set when the program ends for good: a dialog closed meanwhile counts for nothing.
    bool FEnding = false;
};
