#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A message bus of the test's own (a dbus-daemon on a socket in a temporary folder), which
// stands in for the session or the system bus, and the connections a test makes to it:
//
//     TTestBus Bus;                       // a member of the test class
//     if (!TTestBus::Available()) QSKIP("dbus-daemon is not available");
//     QVERIFY(Bus.Start());               // initTestCase
//     QDBusConnection Service = Bus.Connect("service");
//     Bus.DisconnectAll();                // cleanup
class TTestBus
{
public:
    TTestBus() = default;
    ~TTestBus();
    TTestBus(const TTestBus &) = delete;
    TTestBus &operator=(const TTestBus &) = delete;

    // Whether dbus-daemon is installed.
    static bool Available();
    // Starts the bus; false when it does not come up.
    bool Start();

    // A new connection to the bus, under a name of its own made from Name.
    QDBusConnection Connect(const QString &Name);
    // A connection to a bus that is not there: it never connects.
    QDBusConnection Missing();
    // Ends every connection made so far.
    void DisconnectAll();
    // Ends the bus: every connection to it closes.
    void Stop();

    QString Address() const { return FAddress; }

private:
    QTemporaryDir FFolder;
    QProcess FDaemon;
    QString FAddress;
    int FConnections = 0;
    QStringList FNames;
};
