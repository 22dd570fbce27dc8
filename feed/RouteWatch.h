#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the kernel's network tables change (links, addresses, routes), from its routing
// notifications on a socket that the event loop watches. It listens only while asked to, so
// that at rest the changes of other networks on the machine do not wake the program.
class TRouteWatch : public QObject
{
    Q_OBJECT
public:
    explicit TRouteWatch(QObject *Parent = nullptr);
    ~TRouteWatch() override;
    TRouteWatch(const TRouteWatch &) = delete;
    TRouteWatch &operator=(const TRouteWatch &) = delete;

    // Starts or stops listening. Once it listens it reports one change straight away, since
    // the tables may have changed before; where the system gives no such notifications it
    // reports that one only.
    void SetListening(bool Listening);
    bool Listening() const { return FListening; }

Q_SIGNALS:
    void Changed();

private:
    void Open();
    void Close();
    void Drain();

    bool FListening = false;
    int FSocket = -1;
    QSocketNotifier *FNotifier = nullptr;
};
