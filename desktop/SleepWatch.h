#pragma once

#include "desktop/BusSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when the machine wakes from sleep: the login manager's PrepareForSleep signal with
// false, on the system bus. Without that bus or the login manager (a container, another init
// system) it never reports, and says nothing.
//
// The watch speaks to the bus over a socket of its own that never blocks, driven by the event
// loop of the thread that made it: the connection, the greeting, the request for the signal and
// the signals themselves are each a few bytes written or read when the socket is ready. A bus
// that takes the connection and never answers costs nothing but the report of the waking, and
// no thread waits for it (Qt's own bus connections are served by one thread of Qt's, which a
// silent bus would hold up, and the program's other bus traffic with it). The messages are
// put together and taken apart by the bus library that Qt loads anyway.
class TSleepWatch : public QObject
{
    Q_OBJECT
public:
    // BusAddress: the bus to watch, as a D-Bus address; empty for the system bus.
    explicit TSleepWatch(const QString &BusAddress = QString(), QObject *Parent = nullptr);
    // Closes the connection, whatever state it is in.
    ~TSleepWatch() override;

Q_SIGNALS:
    void Woke();
    // The bus has taken the watch's request for the signal: from now on a waking is told.
    void Watching();

private:
    bool Connect(const QByteArray &Address);
    void Send(const QByteArray &Bytes);
    void Flush();
    void Receive();
    // Takes one of the bus's messages; false when the bus is no longer of use.
    bool Take(DBusMessage *Message);
    void Close();

    int FSocket = -1;
    QSocketNotifier *FReadable = nullptr;
    QSocketNotifier *FWritable = nullptr;
    QByteArray FOut;
    TBusInput FInput;
};
