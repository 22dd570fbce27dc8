// The main window's application side: the start-up, the commands and their tray menu, the
// exit question and the end of the session.

#include "app/Unit1.h"

#include "about/About.h"
#include "app/DesktopTrayIcon.h"
#include "app/TrayStatusIcon.h"
#include "feed/Download.h"
#include "feed/Error.h"
#include "feed/RouteWatch.h"
#include "feed/SleepWatch.h"
#include "feed/UtilitesFunc.h"
#include "settings/AutoRunName.h"
#include "settings/Categories.h"
#include "settings/FilterSettings.h"
#include "settings/IniFile.h"
#include "settings/Options.h"
#include "settings/Site.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString MainSection = QStringLiteral("Main");
const QString RefreshKey = QStringLiteral("Refresh");
const QString StayOnTopKey = QStringLiteral("StayOnTop");

// The About box is made right after the start-up; a request that comes earlier (while the
// first poll fetches the feed) tries again this often until the box is there.
constexpr int AboutRetryMs = 250;

// Turns a box of the options dialog on as the start-up does: its click handler runs, and an
// error of the handler fails the start-up step rather than going to the error report.
void TurnOnAtStart(TFrmOptions &Options, QCheckBox *Box, void (TFrmOptions::*Click)())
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

TForm1::TForm1(TServices Services, QWidget *Parent)
    : QWidget(Parent), FServices(std::move(Services)), FFiles(FilesOf(FServices))
{
    // The tray icon comes first: it is all the user sees of the program at start.
    CreateActions();
    CreateTrayIcon();
    CreateWindowControls();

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

TForm1::~TForm1()
{
    // Ending while the window is visible stores its place as any hiding does.
    Guarded([this] { hide(); });
    ReleaseData();
    delete FrmOptions;
}

void TForm1::CreateActions()
{
    const auto Make = [this](const QString &Caption, void (TForm1::*Execute)()) {
        auto *Action = new QAction(Caption, this);
        connect(Action, &QAction::triggered, this,
                [this, Execute] { Guarded([this, Execute] { (this->*Execute)(); }); });
        addAction(Action);
        return Action;
    };
    ShowProjectsAction =
        Make(QStringLiteral("Показать проекты"), &TForm1::ShowProjectsActionExecute);
    ShowProjectsAction->setObjectName(QStringLiteral("ShowProjectsAction"));
    DeleteReadAction =
        Make(QStringLiteral("Удалить просмотренные проекты"), &TForm1::DeleteReadActionExecute);
    DeleteReadAction->setObjectName(QStringLiteral("DeleteReadAction"));
    UpdateAction = Make(QStringLiteral("Обновить данные"), &TForm1::UpdateActionExecute);
    UpdateAction->setObjectName(QStringLiteral("UpdateAction"));
    OptionsAction = Make(QStringLiteral("Настройки"), &TForm1::OptionsActionExecute);
    OptionsAction->setObjectName(QStringLiteral("OptionsAction"));
    AboutAction = Make(QStringLiteral("О программе..."), &TForm1::AboutActionExecute);
    AboutAction->setObjectName(QStringLiteral("AboutAction"));
    AboutAction->setToolTip(QStringLiteral("Информация о программе"));
    ExitAction = Make(QStringLiteral("Выйти из программы"), &TForm1::ExitActionExecute);
    ExitAction->setObjectName(QStringLiteral("ExitAction"));
    DisplayProjectAction =
        Make(QStringLiteral("Информация о проекте"), &TForm1::DisplayProjectActionExecute);
    DisplayProjectAction->setObjectName(QStringLiteral("DisplayProjectAction"));
}

void TForm1::CreateTrayIcon()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ShowProjectsAction);
    PopupMenu1->addAction(DeleteReadAction);
    PopupMenu1->addAction(UpdateAction);
    PopupMenu1->addAction(OptionsAction);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(AboutAction);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ExitAction);

    // The icon goes on the desktop's tray once there is one, whatever its kind.
    CoolTrayIcon1 = new TDesktopTrayIcon(
        FServices.WatchTrays ? FServices.WatchTrays(this) : nullptr, ProgramName(), this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->SetMenu(PopupMenu1);
    connect(CoolTrayIcon1, &TTrayIcon::Activated, ShowProjectsAction, &QAction::trigger);
    CreateTrayStatus();
    CoolTrayIcon1->Show();
}

bool TForm1::FormCreate()
{
    QString StepText;
    try {
        StepText = QStringLiteral("Создаем форму настроек");
        FrmOptions = new TFrmOptions;
        FrmOptions->ProgramPath = FServices.ProgramPath;
        FrmOptions->OnStayOnTop = [this](bool StayOnTop) { SetStayOnTop(StayOnTop); };

        // The program runs in its own folder; the category list and the sound lie there
        // (a user's own category list beside the user's settings counts first).
        QDir::setCurrent(ProgramFolder());
        // The tray icon has carried the program's icon since it was made.

        StepText = QStringLiteral("Создаем список проектов");
        Projects.DeleteProjects(false);

        StepText = QStringLiteral("Создаем список категорий");
        Categories.clear();

        StepText = QStringLiteral("Читаем категории из файла");
        Categories = LoadCategories(FFiles.CategoryList());
        CategoryKeys.fill(QString(), Categories.size());

        // The window snaps to the screen's edges whenever it moves (window/).
        const TIniFile Ini = Settings();
        FrmOptions->SetRefresh(Ini.ReadInteger(OptionsSection, RefreshKey, 1));
        if (AutoRunEntry(QString::fromLatin1(AutoRunName), FServices.ProgramPath, false, true)) {
            TurnOnAtStart(*FrmOptions, FrmOptions->CheckBox1, &TFrmOptions::CheckBox1Click);
        }
        if (Ini.ReadBool(MainSection, StayOnTopKey, false)) {
            TurnOnAtStart(*FrmOptions, FrmOptions->CheckBox3, &TFrmOptions::CheckBox3Click);
        }

        FrmOptions->CheckListBox1->clear();
        for (int I = 0; I < Categories.size(); ++I) {
            StepText = QStringLiteral("Читаем настройки выбраных категорий: ") + QString::number(I);
            const QString &Line = Categories.at(I);
            auto *Entry = new QListWidgetItem(CategoryName(Line), FrmOptions->CheckListBox1);
            Entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            CategoryKeys[I] = CategoryKeyOf(Line);
            const bool Watched =
                Ini.ReadBool(OptionsSection, CategorySettingsKey(CategoryKeys.at(I)), false);
            Entry->setCheckState(Watched ? Qt::Checked : Qt::Unchecked);
        }
        FrmOptions->SetFilterSettings(ReadFilterSettings(Ini));
        // The feed reading looks at the check marks and the filter page themselves, at the
        // moment it reads.
        Filter.Keys = CategoryKeys;
        Filter.Watched = [this](int Index) { return FrmOptions->IsWatched(Index); };
        Filter.ProjectFilter = [this] { return FrmOptions->FilterSettings(); };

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
        FUpdate = std::make_unique<TFeedUpdate>(Projects, Filter, std::move(Feed));
        connect(FUpdate.get(), &TFeedUpdate::ShowProjects, this, &TForm1::ShowNewProjects);
        connect(FUpdate.get(), &TFeedUpdate::DisplayProject, DisplayProjectAction,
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
        connect(ShowProjectsAction, &QAction::triggered, &FUpdate->Hold, &TAnnouncementHold::Shown);
        FUpdate->Timer1.setInterval(FServices.PollIntervalMs > 0
                                        ? FServices.PollIntervalMs
                                        : FrmOptions->SpinEdit1->value() * 60000);
        FUpdate->Timer1Timer();
        // The system bus is reached from the watch's own thread: it costs the start nothing,
        // and a bus that never answers costs nothing but the catch-up after waking.
        auto *Sleep = new TSleepWatch(QString(), FUpdate.get());
        connect(Sleep, &TSleepWatch::Woke, FUpdate.get(), &TFeedUpdate::Woke);
    } catch (...) {
        FServices.Dialogs->ShowError(StepText, QStringLiteral("Ошибка"));
        return false;
    }
    TrayStatus->StartUpEnded();
    return true;
}

void TForm1::ReleaseData()
{
    if (FUpdate) {
        FUpdate->Timer1.stop();
    }
    Projects.DeleteProjects(false);
    Categories.clear();
}

void TForm1::DeleteProjects(bool OnlyViewed)
{
    Projects.DeleteProjects(OnlyViewed);
    DisplayProjectAction->trigger();
}

void TForm1::UpdateActionExecute()
{
    if (FUpdate) {
        FUpdate->UpdateAction();
    }
}

void TForm1::OptionsActionExecute()
{
    if (FrmOptions == nullptr || FrmOptions->isVisible()) {
        return;
    }
    FServices.Dialogs->ExecModal(FrmOptions);
    // Closed because the program ends: the dialog's values are not taken.
    if (FEnding) {
        return;
    }
    // A value still being typed counts, brought into range.
    FrmOptions->SpinEdit1->interpretText();
    FrmOptions->SpinEdit2->interpretText();

    // The watched categories or the filter may have changed: the next poll reads the whole
    // feed again.
    if (FUpdate) {
        FUpdate->ForgetValidators();
    }

    TIniWrites Writes;
    Writes.WriteInteger(OptionsSection, RefreshKey, FrmOptions->SpinEdit1->value());
    Writes.WriteBool(MainSection, StayOnTopKey, FrmOptions->CheckBox3->isChecked());
    for (int I = 0; I < CategoryKeys.size(); ++I) {
        Writes.WriteBool(OptionsSection, CategorySettingsKey(CategoryKeys.at(I)),
                         FrmOptions->IsWatched(I));
    }
    WriteFilterSettings(Writes, FrmOptions->FilterSettings());
    WriteSettings(Writes);
}

void TForm1::WriteSettings(const TIniWrites &Writes)
{
    Guarded(
        [this, &Writes] {
            Settings().Write(Writes);
            FSettingsReport.Succeeded();
        },
        [this](const QString &Text) { FSettingsReport(Text); });
}

void TForm1::AboutActionExecute()
{
    if (FrmAbout == nullptr) {
        QTimer::singleShot(AboutRetryMs, AboutAction, &QAction::trigger);
        return;
    }
    if (!FrmAbout->isVisible()) {
        FServices.Dialogs->ExecModal(FrmAbout);
    }
}

void TForm1::ExitActionExecute()
{
    close();
}

void TForm1::DeleteReadActionExecute()
{
    DeleteProjects(true);
}

void TForm1::QueryEndSession()
{
    FAskBeforeClosing = false;
}

void TForm1::EndSession()
{
    FEnding = true;
    QueryEndSession();
    if (FUpdate) {
        FUpdate->Stop();
    }
    // Already closing: the exit question is open. The window ends all the same, and the
    // answer no longer matters.
    if (!close()) {
        hide();
        CoolTrayIcon1->Hide();
        Q_EMIT Closed();
    }
}

void TForm1::closeEvent(QCloseEvent *Event)
{
    Event->ignore();
    Guarded([this, Event] {
        if (FAskBeforeClosing &&
            !FServices.Dialogs->AskYesNo(
                this,
                QStringLiteral("Закрыв программу Вы больше не будете получать инфромацию о новых "
                               "проектах. Продолжить?"),
                QStringLiteral("Подтверждение")) &&
            FAskBeforeClosing) {
            return;
        }
        Event->accept();
        hide();
        CoolTrayIcon1->Hide();
        Q_EMIT Closed();
    });
}
