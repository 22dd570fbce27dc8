#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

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
