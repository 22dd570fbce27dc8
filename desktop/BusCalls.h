#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;

// The two ways the program deals with a service on a bus, neither of which waits for the
// bus. Each answer comes as an event, for as long as Context lives; an error of the handler
// goes to the error report. Without a connection nothing happens.

// Follows who owns the name Service on Bus: Changed gets the new owner's unique name, or an
// empty one when the name goes, each time the bus says the owner changed.
void FollowOwner(const QDBusConnection &Bus, const QString &Service, QObject *Context,
                 std::function<void(const QString &NewOwner)> Changed);

// Sends Call on Bus; Answered gets the reply, or the error (the bus's own when the answer
// takes longer than AnswerMs).
void AskBus(const QDBusConnection &Bus, const QDBusMessage &Call, int AnswerMs, QObject *Context,
            std::function<void(const QDBusMessage &Reply)> Answered);

// Asks the bus who owns the name Service now; Answered gets the owner's unique name, or an empty
// one when nobody owns it or the bus gives no answer within AnswerMs.
void AskOwner(const QDBusConnection &Bus, const QString &Service, int AnswerMs, QObject *Context,
              std::function<void(const QString &Owner)> Answered);

// The bus's own name and object path, for the calls to the bus itself.
inline const QString BusService = QStringLiteral("org.freedesktop.DBus");
inline const QString BusPath = QStringLiteral("/org/freedesktop/DBus");

// A call to the bus itself: Method with the bus name Name.
QDBusMessage CallToBus(const QString &Method, const QString &Name);

// What a reply says: its first value, taken out of the variants it may be wrapped in; an
// invalid value for an error, a question given up or a reply without values.
QVariant ReplyValue(const QDBusMessage &Reply);

// Value taken out of the variants it is wrapped in, however deep.
QVariant Unwrapped(const QVariant &Value);

// Whether Value is the truth value Wanted; anything else (another type, none) is not.
bool IsTruth(const QVariant &Value, bool Wanted);

// Who answered: the service's own connection for its reply or its error; empty for the bus's
// errors (no such service) and for a question given up.
QString AnsweredBy(const QDBusMessage &Reply);

// Whether Signal came from Owner, the known owner of a service: a signal is taken from any
// sender, so that connecting to it asks the bus nothing.
bool SentBy(const QDBusMessage &Signal, const QString &Owner);
