/*
 * Keeps one tray icon that delegates to an inner icon, picked by what the host watch reports.
 * Choose makes the inner icon on first need, Adopt brings it up to date and connects it, and
 * FCurrent names the one in use. The setters store each value before passing it on, so an inner
 * icon made later starts with the same state.
 */
#include "desktop/DesktopTrayIcon.h"

#include "base/Error.h"
#include "desktop/DesktopServices.h"
#include "desktop/StatusNotifierItem.h"
#include "desktop/SystemTrayIcon.h"
#include "desktop/TrayHostWatch.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// The item's name for the host, the same in every session.
const QString ItemId = QStringLiteral("tarvolink-notify");

} // namespace

TDesktopTrayIcon::TDesktopTrayIcon(TTrayHostWatch *Hosts, const QString &Title, QObject *Parent)
    : TTrayIcon(Parent), FHosts(Hosts), FTitle(Title)
{
    // With no Hosts, Choose never runs, though it reads FHosts unchecked: its callers are this
    // connection and Show, which tests the pointer first.
    if (FHosts != nullptr) {
        FHosts->setParent(this);
        connect(FHosts, &TTrayHostWatch::TraysChanged, this,
                [this] { Guarded([this] { Choose(); }); });
    }
}

TDesktopTrayIcon::TWay TDesktopTrayIcon::Way() const
{
    if (FCurrent == nullptr) {
        return TWay::Nowhere;
    }
    return FCurrent == FItem ? TWay::StatusNotifierItem : TWay::XEmbed;
}

void TDesktopTrayIcon::Choose()
{
    TTrayIcon *Wanted = FCurrent;
    // A StatusNotifierItem host wins when both kinds of tray are there.
    if (FHosts->ItemHost()) {
        if (FItem == nullptr) {
            FItem = new TStatusNotifierItem(FHosts->Bus(), ItemId, FTitle,
                                            QCoreApplication::applicationName(),
                                            ProgramDesktopEntry(), this);
            Adopt(FItem);
        }
        Wanted = FItem;
    } else if (FHosts->XEmbedTray()) {
        if (FXEmbed == nullptr) {
            FXEmbed = new TSystemTrayIcon(this);
            Adopt(FXEmbed);
        }
        Wanted = FXEmbed;
    }
    // With neither, the icon stays where it was: Qt puts its icon on an XEmbed tray that
    // comes back by itself, and the item registers again with a watcher that comes back.
    if (Wanted != FCurrent) {
        // FCurrent still names the old way here; hiding it before the new one shows keeps two
        // icons from appearing at once.
        if (FCurrent != nullptr) {
            FCurrent->Hide();
        }
        FCurrent = Wanted;
        // Trays can change before the first Show or after Hide: the way is then chosen but stays
        // hidden until Show.
        if (FVisible) {
            FCurrent->Show();
        }
    }
    // A switch alone can change the answer, without a signal from either way.
    FollowOnTray();
}

void TDesktopTrayIcon::Adopt(TTrayIcon *Way)
{
    Way->SetIcon(FIcon);
    Way->SetToolTip(FToolTip);
    Way->SetMenu(FMenu);
    connect(Way, &TTrayIcon::Activated, this, [this, Way] {
        // Compared when the signal comes, not when connected: a way left behind stays connected
        // and may become current again.
        if (Way == FCurrent) {
            Q_EMIT Activated();
        }
    });
    connect(Way, &TTrayIcon::ContextMenuRequested, this, [this, Way](const QPoint &Where) {
        if (Way == FCurrent) {
            Q_EMIT ContextMenuRequested(Where);
        }
    });
    // A message shown the way before counts too.
    connect(Way, &TTrayIcon::MessageClicked, this, &TTrayIcon::MessageClicked);
    connect(Way, &TTrayIcon::OnTrayChanged, this, [this] { FollowOnTray(); });
}

void TDesktopTrayIcon::FollowOnTray()
{
    // Reads the current way only, so a signal from the other one changes nothing here.
    const bool Now = FCurrent != nullptr && FCurrent->OnTray();
    if (Now != FOnTray) {
        FOnTray = Now;
        Q_EMIT OnTrayChanged(FOnTray);
    }
}

QList<TTrayIcon *> TDesktopTrayIcon::Ways() const
{
    QList<TTrayIcon *> Made;
    if (FItem != nullptr) {
        Made.append(FItem);
    }
    if (FXEmbed != nullptr) {
        Made.append(FXEmbed);
    }
    return Made;
}

void TDesktopTrayIcon::SetIcon(const QIcon &Icon)
{
    FIcon = Icon;
    for (TTrayIcon *Way : Ways()) {
        Way->SetIcon(Icon);
    }
}

void TDesktopTrayIcon::SetToolTip(const TTrayToolTip &ToolTip)
{
    FToolTip = ToolTip;
    for (TTrayIcon *Way : Ways()) {
        Way->SetToolTip(ToolTip);
    }
}

void TDesktopTrayIcon::SetMenu(QMenu *Menu)
{
    FMenu = Menu;
    for (TTrayIcon *Way : Ways()) {
        Way->SetMenu(Menu);
    }
}

QMenu *TDesktopTrayIcon::Menu() const
{
    return FMenu;
}

void TDesktopTrayIcon::Show()
{
    // Set before Choose, which shows a way only when this is true; if no tray is there yet, it
    // makes a later TraysChanged show the icon.
    FVisible = true;
    if (FHosts != nullptr && FCurrent == nullptr) {
        Choose();
    } else if (FCurrent != nullptr) {
        FCurrent->Show();
    }
}

void TDesktopTrayIcon::Hide()
{
    FVisible = false;
    if (FCurrent != nullptr) {
        FCurrent->Hide();
    }
}

bool TDesktopTrayIcon::ShowMessage(const QString &Title, const QString &Text)
{
    return FCurrent != nullptr && FCurrent->ShowMessage(Title, Text);
}
