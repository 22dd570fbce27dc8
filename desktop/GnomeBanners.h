#pragma once

#include <QByteArray>
#include <QObject>

struct _GAsyncResult;
struct _GCancellable;
struct _GDBusConnection;
struct _GObject;
struct _GSettings;

// GNOME's do-not-disturb, where GNOME keeps it: the key show-banners of the settings schema
// org.gnome.desktop.notifications false, read through the desktop's settings store (GSettings;
// on GNOME the dconf database) and followed through its change notifications.
//
// Only where the schema is installed does the watch load GLib's settings library and open the
// settings, with what they cost (the library, the store's module and its threads); elsewhere it
// holds nothing and costs nothing but the look-up in the compiled schemas' files. Reading the store
// reads its database file; its notifications come over the session bus on a thread of the store's
// own and are handed to the program's event loop, which is GLib's on Debian's Qt: nothing waits for
// the bus. A store whose notifications never come (the session bus does not answer) keeps the value
// read at the start. The store speaks through GLib's shared connection to the session bus, which
// would end the program when the bus closes; the watch keeps the program going, as it goes on
// without the bus elsewhere.
class TGnomeBannersWatch : public QObject
{
    Q_OBJECT
public:
    // Schema: the schema that holds show-banners; tests name others.
    explicit TGnomeBannersWatch(QObject *Parent = nullptr,
                                const QByteArray &Schema = "org.gnome.desktop.notifications");
    ~TGnomeBannersWatch() override;
    TGnomeBannersWatch(const TGnomeBannersWatch &) = delete;
    TGnomeBannersWatch &operator=(const TGnomeBannersWatch &) = delete;

    bool Held() const { return FHeld; }
    // The schema, with its key, is installed: the settings are open.
    bool Watching() const { return FSettings != nullptr; }

Q_SIGNALS:
    void HeldChanged(bool Held);

private:
    static void Changed(_GSettings *Settings, const char *Key, void *Watch);
    static void BusReady(_GObject *Source, _GAsyncResult *Result, void *Watch);
    void Read();

    _GSettings *FSettings = nullptr;
    _GCancellable *FCancel = nullptr;
    _GDBusConnection *FBus = nullptr;
    unsigned long FHandler = 0;
    bool FHeld = false;
};
