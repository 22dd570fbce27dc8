#pragma once

#include <QByteArray>

#include <functional>

struct DBusMessage;

// A connection of the program's own to a D-Bus bus, over a unix socket that never blocks, for
// what Qt's connections cannot do without waiting: Qt serves its connections from one thread
// and connects to a bus while the calling thread waits, so a bus that takes the connection and
// never answers would hold the program up for good. The messages are put together and taken
// apart by the bus library that Qt loads anyway.

// A connected socket that never blocks to the first entry of the D-Bus address Address
// ("unix:path=..." or "unix:abstract=...", entries separated by ";") that takes the
// connection; -1 when none does or none is of these kinds.
int ConnectToBus(const QByteArray &Address);

// The first bytes a connection sends: the credentials (the bus takes the user from the socket
// itself), the start of the messages, and the greeting every connection begins with, a call of
// Hello with the serial HelloSerial. Empty when the greeting cannot be put together.
constexpr unsigned HelloSerial = 1;
QByteArray BusOpening();

// A call to the bus itself, as the bytes that go over the socket.
QByteArray BusCall(const char *Method, unsigned Serial, const char *Argument = nullptr);

// How a step of sending or reading on a bus socket ended: all done, stopped until the socket
// is ready again, or the connection is of no more use (the bus hung up, or the socket or what
// came failed).
enum class TSocketStep
{
    Done,
    Blocked,
    Failed,
};

class TBusInput;

// Sends what the socket takes of Out, taking it off the front: Done when all went.
TSocketStep SendSome(int Socket, QByteArray &Out);

// Reads what has come on Socket and hands it to Input, which hands each whole message to Each:
// Blocked once nothing more has come, Failed when the bus hung up or Input had no more use for
// the connection.
TSocketStep ReadSome(int Socket, TBusInput &Input, const std::function<bool(DBusMessage *)> &Each);

// The bus's answers as they come in on a connection that sent BusOpening: its answer to the
// credentials, then the messages, each handed to a handler as it is whole.
class TBusInput
{
public:
    // Takes the bytes that have come in and hands each whole message to Each, which says
    // whether the connection is still of use. False when it is not: the bus refused the
    // credentials, sent what is no message, or far more than such a connection ever gets.
    bool Take(const char *Bytes, qsizetype Size, const std::function<bool(DBusMessage *)> &Each);

private:
    QByteArray FIn;
    // The bus has accepted the credentials: what comes now are messages.
    bool FAuthenticated = false;
};
