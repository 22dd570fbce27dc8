#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

// Tells when the machine wakes from sleep: the login manager's PrepareForSleep signal with
// false, on the system bus. Without that bus or the login manager (a container, another init
// system) it never reports, and says nothing.
//
// The bus is reached from a thread of the watch's own, through a connection of its own: making
// a connection, saying hello to the bus and asking it for the signal all wait for the bus, and
// a bus that accepts a connection and never answers would otherwise hold up whoever asked (Qt's
// own bus connections are all served by one thread of Qt's, so the program's other bus traffic
// would wait too). Such a bus costs only the report of the waking.
class TSleepWatch : public QObject
{
    Q_OBJECT
public:
    // BusAddress: the bus to watch, as a D-Bus address; empty for the system bus.
    explicit TSleepWatch(const QString &BusAddress = QString(), QObject *Parent = nullptr);
    // Gives up a connection still being made, and ends the thread.
    ~TSleepWatch() override;

    struct TState;

Q_SIGNALS:
    void Woke();
    // The bus has taken the watch's request for the signal: from now on a waking is told.
    void Watching();

private:
    std::shared_ptr<TState> FState;
    std::thread FThread;
};
