// The program: the start-up, the commands and their tray menu, the tray icon's signs, what
// the pop-up shows, the exit question and the end of the session.

#include "app/Notifier.h"

#include "about/AboutDialog.h"
#include "app/TrayStatusIcon.h"
#include "base/Error.h"
#include "desktop/DesktopNotifications.h"
#include "desktop/DesktopTrayIcon.h"
#include "desktop/SleepWatch.h"
#include "feed/Download.h"
#include "feed/RouteWatch.h"
#include "settings/AutoRunEntry.h"
#include "settings/Categories.h"
#include "settings/FilterSettings.h"
#include "settings/IniFile.h"
#include "settings/OptionsDialog.h"
#include "settings/Site.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString MainSection = QStringLiteral("Main");
const QString RefreshKey = QStringLiteral("Refresh");
const QString StayOnTopKey = QStringLiteral("StayOnTop");
const QString TopKey = QStringLiteral("Top");
const QString LeftKey = QStringLiteral("Left");

// The About box is made right after the start-up; a request that comes earlier (while the
// first poll fetches the feed) tries again this often until the box is there.
constexpr int AboutRetryMs = 250;

// Turns a box of the options dialog on as the start-up does: its click handler runs, and an
// error of the handler fails the start-up step rather than going to the error report.
void TurnOnAtStart(TOptionsDialog &Options, QCheckBox *Box, void (TOptionsDialog::*Click)())
{
    {
        const QSignalBlocker Quiet(Box);
        Box->setChecked(true);
    }
    (Options.*Click)();
}

TProgramFiles FilesOf(const TServices &Services)
{
    TProgramEnvironment Environment = TProgramEnvironment::FromSystem();
    Environment.IsWritable = Services.IsWritableFolder;
    return TProgramFiles(Services.ProgramPath, Environment);
}

} // namespace

QList<QAction *> TNotifier::TActions::All() const
{
    return {ShowProjects, DeleteViewed, Update, Options, About, Exit, DisplayProject};
}

TNotifier::TNotifier(TServices Services, QObject *Parent)
    : QObject(Parent), FServices(std::move(Services)), FFiles(FilesOf(FServices))
{
    // The pop-up's place is kept in the settings file.
    TPlaceStore Place;
    Place.Read = [this](QPoint Default) {
        const TIniSnapshot Ini = Settings().Read();
        return QPoint(Ini.ReadInteger(MainSection, LeftKey, Default.x()),
                      Ini.ReadInteger(MainSection, TopKey, Default.y()));
    };
    Place.Write = [this](QPoint Where) {
        TIniWrites Writes;
        Writes.WriteInteger(MainSection, TopKey, Where.y());
        Writes.WriteInteger(MainSection, LeftKey, Where.x());
        WriteSettings(Writes);
    };
    FWindow = std::make_unique<TPopupWindow>(FServices.Platform, std::move(Place));

    // The tray icon comes first: it is all the user sees of the program at start.
    CreateActions();
    CreateTrayIcon();
    ConnectWindow();
    CreateAnnouncements();
    DisplayProject();

    // The desktop's session manager asks before the session ends; the program never asks
    // to be brought back by it, since the autostart entry starts it at logon.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &Manager) {
        Manager.setRestartHint(QSessionManager::RestartNever);
        QueryEndSession();
    });
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this, [](QSessionManager &Manager) {
        Manager.setRestartHint(QSessionManager::RestartNever);
    });
}

TNotifier::~TNotifier()
{
    // Ending while the pop-up is visible stores its place as any hiding does.
    Guarded([this] { FWindow->hide(); });
    ReleaseData();
    delete FOptions;
    delete FTrayStatus;
    delete FTrayIcon;
}

void TNotifier::CreateActions()
{
    const auto Make = [this](const QString &Caption, const QString &Name,
                             std::function<void()> Execute) {
        auto *Action = new QAction(Caption, this);
        Action->setObjectName(Name);
        connect(Action, &QAction::triggered, this,
                [Execute = std::move(Execute)] { Guarded(Execute); });
        return Action;
    };
    FActions.ShowProjects =
        Make(QStringLiteral("Показать проекты"), QStringLiteral("ShowProjectsAction"),
             [this] { FWindow->ShowOrRaise(FKeyboard); });
    FActions.DeleteViewed =
        Make(QStringLiteral("Удалить просмотренные проекты"), QStringLiteral("DeleteViewedAction"),
             [this] { DeleteProjects(true); });
    FActions.Update = Make(QStringLiteral("Обновить данные"), QStringLiteral("UpdateAction"),
                           [this] { UpdateExecute(); });
    FActions.Options = Make(QStringLiteral("Настройки"), QStringLiteral("OptionsAction"),
                            [this] { OptionsExecute(); });
    FActions.About = Make(QStringLiteral("О программе..."), QStringLiteral("AboutAction"),
                          [this] { AboutExecute(); });
    FActions.About->setToolTip(QStringLiteral("Информация о программе"));
    FActions.Exit = Make(QStringLiteral("Выйти из программы"), QStringLiteral("ExitAction"),
                         [this] { Close(); });
    FActions.DisplayProject =
        Make(QStringLiteral("Информация о проекте"), QStringLiteral("DisplayProjectAction"),
             [this] { DisplayProject(); });
}

void TNotifier::CreateTrayIcon()
{
    // The menu takes its look from the desktop, not from the pop-up it belongs to.
    FTrayMenu = new QMenu(FWindow.get());
    FTrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    FTrayMenu->addAction(FActions.ShowProjects);
    FTrayMenu->addAction(FActions.DeleteViewed);
    FTrayMenu->addAction(FActions.Update);
    FTrayMenu->addAction(FActions.Options);
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(FActions.About);
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(FActions.Exit);

    // The icon goes on the desktop's tray once there is one, whatever its kind.
    FTrayIcon = new TDesktopTrayIcon(FServices.WatchTrays ? FServices.WatchTrays(this) : nullptr,
                                     ProgramName(), this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->SetMenu(FTrayMenu);
    connect(FTrayIcon, &TTrayIcon::Activated, FActions.ShowProjects, &QAction::trigger);
    CreateTrayStatus();
    FTrayIcon->Show();
}

void TNotifier::ConnectWindow()
{
    TPopupWindow *Window = FWindow.get();
    Window->SetMenu(FTrayMenu);
    const auto On = [this, Window](void (TPopupWindow::*Signal)(), std::function<void()> Command) {
        connect(Window, Signal, this, [Command = std::move(Command)] { Guarded(Command); });
    };
    // The show handler refreshes the display as the display action does.
    On(&TPopupWindow::Showing, [this] { DisplayProject(); });
    On(&TPopupWindow::PreviousRequested, [this] { PreviousProject(); });
    On(&TPopupWindow::NextRequested, [this] { NextProject(); });
    On(&TPopupWindow::FirstRequested, [this] {
        FBrowser.First();
        DisplayProject();
    });
    On(&TPopupWindow::LastRequested, [this] {
        FBrowser.Last();
        DisplayProject();
    });
    On(&TPopupWindow::DeleteRequested, [this] { DeleteShownProject(); });
    On(&TPopupWindow::TitleClicked, [this] { OpenProjectPage(); });
    On(&TPopupWindow::LogoClicked, [this] { OpenHomePage(); });
    On(&TPopupWindow::CloseRequested, [this] { Close(); });
}

void TNotifier::CreateAnnouncements()
{
    if (!FServices.Announcements) {
        return;
    }
    FAnnouncements = FServices.Announcements(this);
    // "Показать" on the notification is the user's own show command.
    connect(FAnnouncements, &TDesktopNotifications::ShowRequested, FActions.ShowProjects,
            &QAction::trigger);
    // A service that did not take the announcement: the pop-up comes up in its place.
    connect(FAnnouncements, &TDesktopNotifications::AnnouncementFailed, this,
            [this] { Guarded([this] { ShowPopUpForNewProjects(); }); });
    // Once the pop-up shows, whoever asked, the notification has said its part.
    connect(FActions.ShowProjects, &QAction::triggered, FAnnouncements,
            &TDesktopNotifications::Close);
}

void TNotifier::CreateTrayStatus()
{
    FTrayStatus = new TTrayStatusIcon(FTrayIcon, FServices.Now, this);
    FTrayStatus->Unviewed = [this] { return FProjects.UnviewedCount(); };
    // Until the start-up has read the categories, nothing says that none is watched.
    FTrayStatus->AnyWatched = [this] { return FOptions == nullptr || FCategories.AnyWatched(); };
    // Queued: the dialog is modal, and the message's click comes in from the bus.
    connect(
        FTrayStatus, &TTrayStatusIcon::ChooseCategories, this,
        [this] { Guarded([this] { ChooseCategories(); }); }, Qt::QueuedConnection);
}

void TNotifier::ConnectTrayStatus()
{
    connect(FUpdate.get(), &TFeedUpdate::Fetched, FTrayStatus, &TTrayStatusIcon::Updated);
    connect(FUpdate.get(), &TFeedUpdate::FetchFailed, FTrayStatus, &TTrayStatusIcon::Failed);
    connect(FUpdate.get(), &TFeedUpdate::AskedToWait, FTrayStatus, &TTrayStatusIcon::AskedToWait);
    // The check marks count at once, while the dialog is open, gathered as the icon gathers
    // its changes: ticking every one of many categories looks at the list once. An empty
    // list tells whether any category is watched.
    connect(&FCategories, &TCategoryList::dataChanged, FTrayStatus, &TTrayStatusIcon::Refresh);
    connect(&FCategories, &TCategoryList::modelReset, FTrayStatus, &TTrayStatusIcon::Refresh);
    connect(FTrayStatus, &TTrayStatusIcon::WatchedChanged, this, [this] {
        if (FProjects.IsEmpty()) {
            FActions.DisplayProject->trigger();
        }
    });
}

void TNotifier::ChooseCategories()
{
    if (FOptions == nullptr) {
        return;
    }
    FOptions->ShowCategoriesPage();
    if (FOptions->isVisible()) {
        FOptions->raise();
        FOptions->activateWindow();
        return;
    }
    FActions.Options->trigger();
}

bool TNotifier::Start()
{
    QString StepText;
    try {
        StepText = QStringLiteral("Создаем форму настроек");
        FOptions = new TOptionsDialog;
        FOptions->ProgramPath = FServices.ProgramPath;
        FOptions->OnStayOnTop = [this](bool StayOnTop) { FWindow->SetStayOnTop(StayOnTop); };
        FOptions->SetCategories(&FCategories);

        // The program runs in its own folder, as it always has; its files are found by their
        // full paths (ProgramFiles), wherever they lie.
        QDir::setCurrent(ProgramFolder());

        StepText = QStringLiteral("Создаем список проектов");
        FProjects.DeleteProjects(false);

        StepText = QStringLiteral("Создаем список категорий");
        FCategories.Clear();

        StepText = QStringLiteral("Читаем категории из файла");
        const QStringList Lines = LoadCategories(FFiles.CategoryList());

        // The settings file is read once for everything the start-up takes from it.
        const TIniSnapshot Ini = Settings().Read();
        FOptions->SetRefresh(Ini.ReadInteger(OptionsSection, RefreshKey, 1));
        if (AutoRunEntry(QString::fromLatin1(AutoRunName), FServices.ProgramPath, false, true)) {
            TurnOnAtStart(*FOptions, FOptions->Controls().AutostartBox,
                          &TOptionsDialog::AutostartClick);
        }
        if (Ini.ReadBool(MainSection, StayOnTopKey, false)) {
            TurnOnAtStart(*FOptions, FOptions->Controls().StayOnTopBox,
                          &TOptionsDialog::StayOnTopClick);
        }

        // The categories, each with its check mark from the settings, go into the list at
        // once, so that the dialog's check list learns of them in one change. The step of
        // each category names it; its text is made when a step fails or the last one ends.
        int Category = -1;
        const auto CategoryStep = [&Category] {
            return QStringLiteral("Читаем настройки выбраных категорий: ") +
                   QString::number(Category);
        };
        const TIniSection Options = Ini.Section(OptionsSection);
        try {
            FCategories.Assign(Lines, [&Category, &Options](int Index, const QString &SettingsKey) {
                Category = Index;
                return Options.ReadBool(SettingsKey, false);
            });
        } catch (...) {
            StepText = CategoryStep();
            throw;
        }
        if (Category >= 0) {
            StepText = CategoryStep();
        }
        FOptions->SetFilterSettings(ReadFilterSettings(Ini));
        // The feed reading looks at the check marks and the filter page themselves, at the
        // moment it reads.
        FFilter.Keys = FCategories.Keys();
        FFilter.Watched = [this](int Index) { return FCategories.IsWatched(Index); };
        FFilter.ProjectFilter = [this] { return FOptions->FilterSettings(); };

        StepText = QStringLiteral("Опрос при старте");
        TFeedUpdate::TServices Feed;
        Feed.TempFolder = FFiles.TempFolder();
        Feed.SoundFile = FFiles.SoundFile();
        Feed.FeedUrl = FeedAddress(SiteAddress(Ini));
        Feed.IsOnline = FServices.IsOnline;
        Feed.Download = [Limits = FServices.DownloadLimits](const QString &URL,
                                                            const QString &FileName,
                                                            const TValidators &Validators) {
            return DownloadFeed(URL, FileName, Validators, Limits);
        };
        Feed.Sound = FServices.Sound;
        Feed.Now = FServices.Now;
        Feed.Monotonic = FServices.Monotonic;
        FUpdate = std::make_unique<TFeedUpdate>(FProjects, FFilter, std::move(Feed));
        connect(FUpdate.get(), &TFeedUpdate::ShowProjects, this, &TNotifier::ShowNewProjects);
        connect(FUpdate.get(), &TFeedUpdate::DisplayProject, FActions.DisplayProject,
                &QAction::trigger);
        connect(FUpdate.get(), &TFeedUpdate::PollFailed, this,
                [](const QString &Message) { ReportError(Message); });
        // A poll found the system offline: the kernel tells when the connection comes back.
        auto *Routes = new TRouteWatch(FUpdate.get());
        connect(FUpdate.get(), &TFeedUpdate::WaitingForConnectionChanged, Routes,
                &TRouteWatch::SetListening);
        connect(Routes, &TRouteWatch::Changed, FUpdate.get(), &TFeedUpdate::ConnectionChanged);
        ConnectTrayStatus();
        // Before the first poll, which may find projects at once. What the user asks for
        // shows even during the hold, and is then no longer news.
        if (FServices.WatchAttention) {
            FServices.WatchAttention(FUpdate->Hold, FUpdate.get());
        }
        connect(FActions.ShowProjects, &QAction::triggered, &FUpdate->Hold,
                &TAnnouncementHold::Shown);
        FUpdate->PollTimer.setInterval(FServices.PollIntervalMs > 0 ? FServices.PollIntervalMs
                                                                    : FOptions->Refresh() * 60000);
        FUpdate->Poll();
        // The system bus is reached from the watch's own thread: it costs the start nothing,
        // and a bus that never answers costs nothing but the catch-up after waking.
        auto *Sleep = new TSleepWatch(QString(), FUpdate.get());
        connect(Sleep, &TSleepWatch::Woke, FUpdate.get(), &TFeedUpdate::Woke);
    } catch (...) {
        FServices.Dialogs->ShowError(StepText, QStringLiteral("Ошибка"));
        return false;
    }
    FTrayStatus->StartUpEnded();
    return true;
}

void TNotifier::ReleaseData()
{
    if (FUpdate) {
        FUpdate->PollTimer.stop();
    }
    FProjects.DeleteProjects(false);
    FCategories.Clear();
}

void TNotifier::DeleteProjects(bool OnlyViewed)
{
    FProjects.DeleteProjects(OnlyViewed);
    FActions.DisplayProject->trigger();
}

void TNotifier::ShowNewProjects()
{
    // Where the pop-up coming up by itself would take the keyboard, the desktop's notification
    // service tells of the projects, and the pop-up waits until the user asks for it. One
    // already open shows them as ever.
    if (FAnnouncements != nullptr && !FWindow->isVisible() && !FProjects.IsEmpty() &&
        FAnnouncements->Announce(FProjects.UnviewedCount(), FProjects.At(0).Title)) {
        return;
    }
    ShowPopUpForNewProjects();
}

void TNotifier::ShowPopUpForNewProjects()
{
    // The pop-up comes by itself: it comes forward, but the keyboard stays in the window the
    // user is typing in.
    const QScopedValueRollback Leave(FKeyboard, TPopupWindow::TKeyboard::Leave);
    FActions.ShowProjects->trigger();
}

void TNotifier::DisplayProject()
{
    try {
        // Viewed only when on screen: a refresh while the pop-up is hidden marks nothing.
        if (const TProjectInfo *Project =
                FBrowser.Display(FWindow->isVisible() && !FWindow->isMinimized())) {
            FWindow->ShowProject(*Project, FBrowser.CurrentIndex() + 1, FProjects.Count());
        } else {
            FWindow->ShowNoProject(FTrayStatus->NothingWatched());
        }
        // A project displayed on screen counts as viewed.
        FTrayStatus->Refresh();
    } catch (...) {
        FServices.Dialogs->ShowError(QStringLiteral("Ошибка в отображении проектов"),
                                     QStringLiteral("Ошибка"));
    }
}

void TNotifier::GoToProject(int Index)
{
    FBrowser.GoTo(Index);
    DisplayProject();
}

void TNotifier::PreviousProject()
{
    if (FBrowser.Previous()) {
        DisplayProject();
    }
}

void TNotifier::NextProject()
{
    if (FBrowser.Next()) {
        DisplayProject();
    }
}

void TNotifier::DeleteShownProject()
{
    if (FBrowser.DeleteCurrent()) {
        DisplayProject();
    }
}

void TNotifier::OpenProjectPage()
{
    if (const std::optional<QUrl> Page = FBrowser.CurrentPage()) {
        FServices.Urls->OpenUrl(*Page);
    }
}

void TNotifier::OpenHomePage()
{
    FServices.Urls->OpenUrl(QUrl(HomePageAddress(SiteAddress(Settings().Read()))));
}

void TNotifier::UpdateExecute()
{
    if (FUpdate) {
        FUpdate->UpdateAction();
    }
}

void TNotifier::OptionsExecute()
{
    if (FOptions == nullptr || FOptions->isVisible()) {
        return;
    }
    FServices.Dialogs->ExecModal(FOptions);
    // Closed because the program ends: the dialog's values are not taken.
    if (FEnding) {
        return;
    }
    FOptions->TakeTypedValues();

    // The watched categories or the filter may have changed: the next poll reads the whole
    // feed again.
    if (FUpdate) {
        FUpdate->ForgetValidators();
    }

    TIniWrites Writes;
    Writes.WriteInteger(OptionsSection, RefreshKey, FOptions->Refresh());
    Writes.WriteBool(MainSection, StayOnTopKey, FOptions->Controls().StayOnTopBox->isChecked());
    const QStringList &Keys = FCategories.Keys();
    for (int I = 0; I < Keys.size(); ++I) {
        Writes.WriteBool(OptionsSection, CategorySettingsKey(Keys.at(I)), FCategories.IsWatched(I));
    }
    WriteFilterSettings(Writes, FOptions->FilterSettings());
    WriteSettings(Writes);
}

void TNotifier::WriteSettings(const TIniWrites &Writes)
{
    Guarded(
        [this, &Writes] {
            Settings().Write(Writes);
            FSettingsReport.Succeeded();
        },
        [this](const QString &Text) { FSettingsReport(Text); });
}

void TNotifier::AboutExecute()
{
    if (FAbout == nullptr) {
        QTimer::singleShot(AboutRetryMs, FActions.About, &QAction::trigger);
        return;
    }
    if (!FAbout->isVisible()) {
        FServices.Dialogs->ExecModal(FAbout);
    }
}

void TNotifier::QueryEndSession()
{
    FAskBeforeClosing = false;
}

void TNotifier::EndSession()
{
    FEnding = true;
    QueryEndSession();
    if (FUpdate) {
        FUpdate->Stop();
    }
    // Already closing: the exit question is open. The program ends all the same, and the
    // answer no longer matters.
    if (!Close()) {
        End();
    }
}

bool TNotifier::Close()
{
    if (FClosing) {
        return false;
    }
    const QScopedValueRollback Closing(FClosing, true);
    bool Ended = false;
    Guarded([this, &Ended] {
        if (FAskBeforeClosing &&
            !FServices.Dialogs->AskYesNo(
                FWindow.get(),
                QStringLiteral("Закрыв программу Вы больше не будете получать инфромацию о новых "
                               "проектах. Продолжить?"),
                QStringLiteral("Подтверждение")) &&
            FAskBeforeClosing) {
            return;
        }
        End();
        Ended = true;
    });
    return Ended;
}

void TNotifier::End()
{
    FWindow->hide();
    FTrayIcon->Hide();
    Q_EMIT Closed();
}
