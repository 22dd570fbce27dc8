#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// GNOME's settings store for a test: dconf's own service on a bus of the test's own, the
// user's database in a folder of the test's own, and GLib's command-line tool gsettings to
// change a setting, as a user or GNOME's settings panel would:
//
//     TDconfStore Store;                      // a member of the test class
//     if (!TDconfStore::Missing().isEmpty()) QSKIP(...);  // initTestCase
//     QVERIFY(Store.Start(Bus.Address()));    // initTestCase
//     Store.UseInThisProcess(Bus.Address());  // before GLib's settings are first used
//     QVERIFY(Store.Set("org.gnome.desktop.notifications", "show-banners", "false"));
class TDconfStore
{
public:
    TDconfStore();
    ~TDconfStore();
    TDconfStore(const TDconfStore &) = delete;
    TDconfStore &operator=(const TDconfStore &) = delete;

    // What of the store and its bus is not installed (dbus-daemon, dconf's service,
    // gsettings, GNOME's notification schema), named; empty when everything is there.
    static QString Missing();

    // Starts the store's service on the bus at BusAddress; false when it does not take its
    // name there.
    bool Start(const QString &BusAddress);
    // Ends the service; the database stays.
    void Stop();

    // gsettings set, reset and get for the key of Schema, as the user would; false when the
    // tool fails or takes too long. Get gives the value's text, empty on failure.
    bool Set(const QString &Schema, const QString &Key, const QString &Value);
    bool Reset(const QString &Schema, const QString &Key);
    QString Get(const QString &Schema, const QString &Key);

    // Makes this process read the store: the settings library's choice of store, the user's
    // settings and runtime folders and the session bus at BusAddress, in its environment.
    // GLib reads them when its settings are first used.
    void UseInThisProcess(const QString &BusAddress) const;

private:
    QProcessEnvironment Environment(const QString &BusAddress) const;
    // Runs gsettings with Arguments; its output, or nothing when it failed.
    bool Run(const QStringList &Arguments, QByteArray *Output = nullptr);

    QTemporaryDir FFolder;
    QString FBusAddress;
    QProcess FService;
};
