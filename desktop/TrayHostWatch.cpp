/*
 * Keeps one flag for each kind of tray and turns bus and X11 events into changes of them. A new
 * watcher owner or a registered host leads to AskWatcher, whose reply sets FItemHost; a MANAGER
 * message leads to ReadTrayOwner, which sets FXEmbedTray. Both go through Set, which emits the
 * signals.
 */
#include "desktop/TrayHostWatch.h"

#include "base/Error.h"
#include "desktop/BusCalls.h"
#include "desktop/TrayBusTypes.h"
#include "desktop/X11Reply.h"
#include "desktop/X11Window.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <xcb/xcb.h>

namespace {} // namespace

TTrayHostWatch *TTrayHostWatch::ForThisDesktop(QObject *Parent)
{
    xcb_connection_t *X11 = QtX11Connection();
    const TX11Screen Screen =
        (X11 != nullptr ? DisplayScreen(X11) : std::nullopt).value_or(TX11Screen{});
    // Without a root window the connection is dropped, so the constructor skips its X11 part and
    // watches the bus alone.
    if (Screen.Root == XCB_WINDOW_NONE) {
        X11 = nullptr;
    }
    return new TTrayHostWatch(QDBusConnection::sessionBus(), X11, Screen.Root, Screen.Number,
                              Parent);
}

TTrayHostWatch::TTrayHostWatch(const QDBusConnection &Bus, xcb_connection_t *X11,
                               std::uint32_t Root, int ScreenNumber, QObject *Parent, int AnswerMs)
    : QObject(Parent), FBus(Bus), FAnswerMs(AnswerMs), FX11(X11), FRoot(Root)
{
    if (FBus.isConnected()) {
        FollowOwner(FBus, WatcherService, this,
                    [this](const QString &NewOwner) { WatcherOwnerChanged(NewOwner); });
        // From any sender, so that connecting asks the bus nothing; the slot keeps to the
        // watcher's owner.
        FBus.connect(QString(), WatcherPath, WatcherInterface,
                     QStringLiteral("StatusNotifierHostRegistered"), this,
                     SLOT(HostRegistered(QDBusMessage)));
        // Asked after subscribing, so that a host registering in between is still noticed.
        AskWatcher();
    }
    if (FX11 != nullptr) {
        // Each X screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
        const QByteArray Selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber);
        const auto [TraySelection, Manager] = X11Atoms<2>(FX11, {Selection.constData(), "MANAGER"});
        FTraySelection = TraySelection;
        FManagerAtom = Manager;
        QCoreApplication::instance()->installNativeEventFilter(this);
        // A tray's announcement goes to the root window's structure events: added to what
        // Qt selected there, which stays.
        AddEvents(FX11, FRoot, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // Read only after the events are selected: a tray coming in between is announced, and one
        // already there is found here.
        ReadTrayOwner();
    }
}

void TTrayHostWatch::WatcherOwnerChanged(const QString &NewOwner)
{
    FWatcherOwner = NewOwner;
    if (NewOwner.isEmpty()) {
        // Makes a question still under way stale, so that a late answer cannot set the flag again.
        ++FAsked;
        Set(FItemHost, false);
    } else {
        AskWatcher();
    }
}

void TTrayHostWatch::HostRegistered(const QDBusMessage &Signal)
{
    Guarded([this, &Signal] {
        if (SentBy(Signal, FWatcherOwner)) {
            AskWatcher();
        }
    });
}

void TTrayHostWatch::AskWatcher()
{
    QDBusMessage Question = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    Question << WatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // The question must not itself start a watcher.
    Question.setAutoStartService(false);
    const quint64 Number = ++FAsked;
    AskBus(FBus, Question, FAnswerMs, this, [this, Number](const QDBusMessage &Reply) {
        // If question 2 goes out before reply 1 arrives, reply 1 is dropped and only reply 2 sets
        // the flag.
        if (Number != FAsked) {
            return;
        }
        if (const QString From = AnsweredBy(Reply); !From.isEmpty()) {
            FWatcherOwner = From;
        }
        Set(FItemHost, IsTruth(ReplyValue(Reply), true));
    });
}

void TTrayHostWatch::ReadTrayOwner()
{
    const auto Owner = X11Answer<xcb_get_selection_owner_reply_t>(
        FX11, xcb_get_selection_owner(FX11, FTraySelection), xcb_get_selection_owner_reply);
    // A missing reply counts as no tray.
    Set(FXEmbedTray, Owner && Owner->owner != XCB_WINDOW_NONE);
}

bool TTrayHostWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    // The top bit only marks events sent by another client, so it is masked off.
    if ((Event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto *Client = reinterpret_cast<const xcb_client_message_event_t *>(Event);
    // The second data word names the selection taken; managers of other selections are passed
    // over.
    if (Client->window == FRoot && Client->type == FManagerAtom && Client->format == 32 &&
        Client->data.data32[1] == FTraySelection) {
        Guarded([this] { ReadTrayOwner(); });
    }
    return false;
}

void TTrayHostWatch::Set(bool &Kind, bool Value)
{
    if (Kind == Value) {
        return;
    }
    // Taken before the write, as Kind is one of the flags Present() reads. When an XEmbed tray
    // joins an item host, only TraysChanged goes out, since Present() stays true.
    const bool Was = Present();
    Kind = Value;
    Q_EMIT TraysChanged();
    if (Present() != Was) {
        Q_EMIT PresentChanged(Present());
    }
}
