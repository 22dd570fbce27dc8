#include "desktop/SleepWatch.h"

// GLib names a structure member "signals", which Qt's keyword would replace.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QMetaObject>

#include <cstring>
#include <functional>
#include <mutex>

namespace {

constexpr const char *LoginService = "org.freedesktop.login1";
constexpr const char *LoginPath = "/org/freedesktop/login1";
constexpr const char *LoginManager = "org.freedesktop.login1.Manager";
constexpr const char *SleepSignal = "PrepareForSleep";
// How long the ending watch waits for a connection being made to give up.
constexpr guint GiveUpMs = 1000;

bool Same(const char *Text, const char *Wanted)
{
    return Text != nullptr && std::strcmp(Text, Wanted) == 0;
}

} // namespace

// What the watch's thread and the bus library's own thread share with the watch.
struct TSleepWatch::TState
{
    std::mutex Lock;
    // The watch to tell, null once it is gone.
    TSleepWatch *Watch = nullptr;
    std::weak_ptr<TState> Self;
    QByteArray Address;
    GMainContext *Context = g_main_context_new();
    GMainLoop *Loop = g_main_loop_new(Context, FALSE);
    GCancellable *Cancel = g_cancellable_new();
    GDBusConnection *Bus = nullptr;
    guint Filter = 0;
    bool Connecting = false;

    ~TState()
    {
        g_object_unref(Cancel);
        g_main_loop_unref(Loop);
        g_main_context_unref(Context);
    }

    // Emits Signal of the watch on the watch's own thread, if the watch is still there.
    void Tell(void (TSleepWatch::*Signal)())
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (Watch != nullptr) {
            QMetaObject::invokeMethod(
                Watch, [Target = Watch, Signal] { std::invoke(Signal, Target); },
                Qt::QueuedConnection);
        }
    }

    void Run();
    static void Connected(GObject *Source, GAsyncResult *Result, gpointer Data);
    static void Matched(GObject *Source, GAsyncResult *Result, gpointer Data);
    static GDBusMessage *Incoming(GDBusConnection *, GDBusMessage *Message, gboolean Received,
                                  gpointer Data);
};

void TSleepWatch::TState::Run()
{
    g_main_context_push_thread_default(Context);
    gchar *Found = nullptr;
    if (Address.isEmpty()) {
        // For the system bus this only reads the environment.
        Found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    }
    const char *Wanted = Address.isEmpty() ? Found : Address.constData();
    if (Wanted != nullptr) {
        Connecting = true;
        g_dbus_connection_new_for_address(
            Wanted,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, Cancel, &TState::Connected, this);
        g_main_loop_run(Loop);
    }
    g_free(Found);

    // A connection still being made ends soon after the cancel; it is waited for, a short
    // while at most, so that nothing of it is left behind.
    GSource *Deadline = g_timeout_source_new(GiveUpMs);
    bool Late = false;
    g_source_set_callback(
        Deadline,
        [](gpointer Flag) {
            *static_cast<bool *>(Flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &Late, nullptr);
    g_source_attach(Deadline, Context);
    while (Connecting && !Late) {
        g_main_context_iteration(Context, TRUE);
    }
    g_source_destroy(Deadline);
    g_source_unref(Deadline);

    if (Bus != nullptr) {
        if (Filter != 0) {
            g_dbus_connection_remove_filter(Bus, Filter);
        }
        g_object_unref(Bus);
        Bus = nullptr;
    }
    g_main_context_pop_thread_default(Context);
}

void TSleepWatch::TState::Connected(GObject *, GAsyncResult *Result, gpointer Data)
{
    auto *State = static_cast<TState *>(Data);
    State->Connecting = false;
    State->Bus = g_dbus_connection_new_for_address_finish(Result, nullptr);
    if (State->Bus == nullptr) {
        g_main_loop_quit(State->Loop);
        return;
    }
    // The filter sees every message on the bus library's thread; it keeps the state alive
    // for as long as it may run.
    State->Filter = g_dbus_connection_add_filter(
        State->Bus, &TState::Incoming, new std::shared_ptr<TState>(State->Self.lock()),
        [](gpointer Kept) { delete static_cast<std::shared_ptr<TState> *>(Kept); });
    const QByteArray Rule = QByteArray("type='signal',sender='") + LoginService + "',interface='" +
                            LoginManager + "',member='" + SleepSignal + "',path='" + LoginPath +
                            "'";
    g_dbus_connection_call(State->Bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "AddMatch",
                           g_variant_new("(s)", Rule.constData()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, State->Cancel, &TState::Matched, State);
}

void TSleepWatch::TState::Matched(GObject *Source, GAsyncResult *Result, gpointer Data)
{
    GVariant *Reply =
        g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection *>(Source), Result, nullptr);
    if (Reply != nullptr) {
        g_variant_unref(Reply);
        static_cast<TState *>(Data)->Tell(&TSleepWatch::Watching);
    }
}

// Only a signal sent to everyone reaches the watch through its match rule, which the bus
// applies for the login manager's name: one sent to this connection alone could come from
// anyone.
GDBusMessage *TSleepWatch::TState::Incoming(GDBusConnection *, GDBusMessage *Message,
                                            gboolean Received, gpointer Data)
{
    if (Received && g_dbus_message_get_message_type(Message) == G_DBUS_MESSAGE_TYPE_SIGNAL &&
        g_dbus_message_get_destination(Message) == nullptr &&
        Same(g_dbus_message_get_path(Message), LoginPath) &&
        Same(g_dbus_message_get_interface(Message), LoginManager) &&
        Same(g_dbus_message_get_member(Message), SleepSignal)) {
        GVariant *Body = g_dbus_message_get_body(Message);
        if (Body != nullptr && g_variant_is_of_type(Body, G_VARIANT_TYPE("(b)"))) {
            gboolean Sleeping = TRUE;
            g_variant_get(Body, "(b)", &Sleeping);
            if (!Sleeping) {
                (*static_cast<std::shared_ptr<TState> *>(Data))->Tell(&TSleepWatch::Woke);
            }
        }
    }
    return Message;
}

TSleepWatch::TSleepWatch(const QString &BusAddress, QObject *Parent)
    : QObject(Parent), FState(std::make_shared<TState>())
{
    FState->Self = FState;
    FState->Watch = this;
    FState->Address = BusAddress.toUtf8();
    FThread = std::thread([State = FState] { State->Run(); });
}

TSleepWatch::~TSleepWatch()
{
    {
        const std::lock_guard<std::mutex> Guard(FState->Lock);
        FState->Watch = nullptr;
    }
    g_cancellable_cancel(FState->Cancel);
    // The loop ends at its next turn, also if it has not begun yet.
    GSource *Quit = g_idle_source_new();
    g_source_set_callback(
        Quit,
        [](gpointer Loop) {
            g_main_loop_quit(static_cast<GMainLoop *>(Loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        FState->Loop, nullptr);
    g_source_attach(Quit, FState->Context);
    g_source_unref(Quit);
    FThread.join();
}
