// The main window's side of the tray icon's signs: what they read, which outcomes of the
// polls they follow, and the way from the first start's message to the categories.

#include "app/Unit1.h"

#include "app/TrayStatusIcon.h"
#include "base/Error.h"
#include "settings/OptionsDialog.h"

#include <QListWidget>
#include <QTabWidget>

void TForm1::CreateTrayStatus()
{
    TrayStatus = new TTrayStatusIcon(CoolTrayIcon1, FServices.Now, this);
    TrayStatus->Unviewed = [this] { return Projects.UnviewedCount(); };
    // Until the start-up has read the categories, nothing says that none is watched.
    TrayStatus->AnyWatched = [this] { return FrmOptions == nullptr || FrmOptions->AnyWatched(); };
    // Queued: the dialog is modal, and the message's click comes in from the bus.
    connect(
        TrayStatus, &TTrayStatusIcon::ChooseCategories, this,
        [this] { Guarded([this] { ChooseCategories(); }); }, Qt::QueuedConnection);
}

void TForm1::ConnectTrayStatus()
{
    connect(FUpdate.get(), &TFeedUpdate::Fetched, TrayStatus, &TTrayStatusIcon::Updated);
    connect(FUpdate.get(), &TFeedUpdate::FetchFailed, TrayStatus, &TTrayStatusIcon::Failed);
    connect(FUpdate.get(), &TFeedUpdate::AskedToWait, TrayStatus, &TTrayStatusIcon::AskedToWait);
    // The check marks count at once, while the dialog is open, gathered as the icon gathers
    // its changes: ticking every one of many categories looks at the list once. An empty
    // list tells whether any category is watched.
    connect(FrmOptions->CheckListBox1, &QListWidget::itemChanged, TrayStatus,
            &TTrayStatusIcon::Refresh);
    connect(TrayStatus, &TTrayStatusIcon::WatchedChanged, this, [this] {
        if (Projects.IsEmpty()) {
            DisplayProjectAction->trigger();
        }
    });
}

void TForm1::ChooseCategories()
{
    if (FrmOptions == nullptr) {
        return;
    }
    FrmOptions->PageControl1->setCurrentWidget(FrmOptions->TabSheet2);
    if (FrmOptions->isVisible()) {
        FrmOptions->raise();
        FrmOptions->activateWindow();
        return;
    }
    OptionsAction->trigger();
}
