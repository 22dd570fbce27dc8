#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>

class QDialog;
class QObject;
class QWidget;
class TAnnouncementHold;
class TDesktopNotifications;
class TTrayHostWatch;

// Message boxes and modal dialogs, behind one seam so tests answer them.
class IDialogs
{
public:
    virtual ~IDialogs() = default;
    // System-modal box with the error icon and an OK button.
    virtual void ShowError(const QString &Text, const QString &Caption) = 0;
    // System-modal question with the question icon, Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget *Owner, const QString &Text, const QString &Caption) = 0;
    // Shows Dialog modally and returns when it is closed.
    virtual void ExecModal(QDialog *Dialog) = 0;
};

// Hands an address to the desktop (the default browser or mail program).
class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    virtual bool OpenUrl(const QUrl &Url) = 0;
};

// Plays a wave file without waiting for its end; where the file is missing, the desktop's
// default alert sound.
class ISoundPlayer
{
public:
    virtual ~ISoundPlayer() = default;
    virtual void PlaySound(const QString &FileName) = 0;
};

// Bounds of one download; tests shorten them. The receive time-out bounds each wait for data
// (it restarts whenever data arrives); the deadline bounds the whole download, however slowly
// the data comes.
struct TDownloadLimits
{
    int ReceiveTimeoutMs = 300000;
    int DeadlineMs = 300000;
    int MaxRedirects = 10;
    qint64 MaxBodyBytes = 16 * 1024 * 1024;
};

// What the program takes from its surroundings: passed in, so tests run the real code with
// their own folder, network limits, sound player and answers to dialogs.
struct TServices
{
    // The full path of the program file; its folder holds the category list and the sound,
    // and, when the user may write it, the settings file and the temporary feed file.
    QString ProgramPath;
    // Whether the user may write into the program folder; the system's answer when null.
    // Otherwise the settings and the temporary file go to the user's folders
    // (settings/ProgramFiles.h).
    std::function<bool(const QString &Folder)> IsWritableFolder;
    IDialogs *Dialogs = nullptr;
    IUrlOpener *Urls = nullptr;
    ISoundPlayer *Sound = nullptr;
    std::function<bool()> IsOnline;
    // The wall clock in milliseconds since 1970, by which the tray icon's tooltip tells the
    // times of the polls; the system's when null.
    std::function<qint64()> Now;
    // A clock in milliseconds that only goes forward, at the pace of time, and goes on while
    // the machine sleeps, on which the polls' pauses run; the system's when null.
    std::function<qint64()> Monotonic;
    TDownloadLimits DownloadLimits;
    // The poll interval in milliseconds in place of the "Refresh" setting's minutes; 0 keeps
    // the setting. Tests set it.
    int PollIntervalMs = 0;
    // Qt's name of the window system the window shows on ("xcb", "wayland"...); empty: the
    // running application's. Tests set it to drive the window as on another desktop.
    QString Platform;
    // Starts the watches that hold the announcements of new projects while the user is not
    // to be disturbed, owned by Owner (desktop/AttentionWatch.h); none when null. The program's
    // entry watches the desktop.
    std::function<void(TAnnouncementHold &Hold, QObject *Owner)> WatchAttention;
    // Makes the watch of the desktop's trays (desktop/TrayHostWatch.h), owned by Owner, on whose
    // trays the tray icon shows once one is there; with none (when null) it shows nowhere.
    // The program's entry watches the desktop's session bus and X server.
    std::function<TTrayHostWatch *(QObject *Owner)> WatchTrays;
    // Makes the desktop's notification service (desktop/DesktopNotifications.h), owned by
    // Owner, which announces new projects in place of the pop-up where the pop-up coming up
    // by itself would take the keyboard (a Wayland desktop): the pop-up then shows only when
    // the user asks. None (when null) where the pop-up comes up itself; the program's entry
    // makes one on a Wayland desktop.
    std::function<TDesktopNotifications *(QObject *Owner)> Announcements;
};
