/*
 * Keeps the outcome of the last poll and turns it into tooltip text in two steps: the record
 * becomes a plain status, and the status becomes lines. Neither step reads the clock or touches
 * the icon; the caller brings the times and the counts.
 */
#include "app/TrayStatus.h"

#include <QStringList>

void TPollRecord::Updated(qint64 At)
{
    FOutcome = TPollOutcome::Updated;
    FTime = At;
}

void TPollRecord::Failed(qint64 At)
{
    // Failures at 10:00 and 10:05 keep 10:00; an update or a pause between them makes the next
    // failure set a new time.
    if (FOutcome != TPollOutcome::NoConnection) {
        FOutcome = TPollOutcome::NoConnection;
        FTime = At;
    }
}

void TPollRecord::Paused(qint64 Until)
{
    FOutcome = TPollOutcome::Paused;
    FTime = Until;
}

TTrayStatus TrayStatusOf(const TPollRecord &Record, int Unviewed, bool AnyWatched)
{
    TTrayStatus Status;
    Status.Outcome = Record.Outcome();
    // Before the first poll the time stays an invalid QDateTime, where the record's 0 would turn
    // into a moment in 1970.
    if (Status.Outcome != TPollOutcome::None) {
        Status.Time = QDateTime::fromMSecsSinceEpoch(Record.Time());
    }
    Status.Unviewed = Unviewed;
    Status.AnyWatched = AnyWatched;
    return Status;
}

QString ProgramName()
{
    return QStringLiteral("Информер новых проектов Tarvolink");
}

QStringList TrayStatusLines(const TTrayStatus &Status)
{
    QStringList Lines;
    // The time as the clock on the desktop shows it, in 24 hours.
    const QString Time = Status.Time.toString(QStringLiteral("HH:mm"));
    switch (Status.Outcome) {
    case TPollOutcome::None:
        break;
    case TPollOutcome::Updated:
        Lines.append(QStringLiteral("Обновлено в ") + Time);
        break;
    case TPollOutcome::NoConnection:
        Lines.append(QStringLiteral("Нет связи с сайтом с ") + Time);
        break;
    case TPollOutcome::Paused:
        Lines.append(QStringLiteral("Сайт просит подождать до ") + Time);
        break;
    }
    if (Status.Unviewed > 0) {
        Lines.append(QStringLiteral("Новых проектов: %1").arg(Status.Unviewed));
    }
    if (!Status.AnyWatched) {
        Lines.append(QStringLiteral("Не выбрано ни одной категории"));
    }
    return Lines;
}
