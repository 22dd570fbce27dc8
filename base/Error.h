#pragma once

#include <QSet>
#include <QString>

#include <stdexcept>

// The program's one error type. Handlers of user commands catch it (and any other exception)
// and pass its text to the default error report; nothing lets it escape into Qt's event loop.
class EError : public std::runtime_error
{
public:
    explicit EError(const QString &Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message)
    {}
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

#include <functional>
#include <utility>

// The program's default error report: a message box with the error text, the error icon and
// the application's title as caption, after which the program goes on. The program installs
// the box at start-up; tests install a recorder. While one report is open, further reports
// are dropped, so a long outage does not pile up boxes.
using TErrorReportFn = std::function<void(const QString &Text)>;
void SetErrorReport(TErrorReportFn Report);
void ReportError(const QString &Text);

// A report that tells each error text once: a failure that comes back at every try (a
// settings folder that cannot be written, at every hiding of the window) goes to the default
// report the first time, and again only after a try went well. Each other text (another
// reason) is told once too.
class TReportOnce
{
public:
    void operator()(const QString &Text);
    // A try went well: the next failure is news again.
    void Succeeded() { FTold.clear(); }

private:
    QSet<QString> FTold;
};

// Runs Body and hands the text of any exception it throws to Report(const QString &).
template <typename F, typename R> void Guarded(F &&Body, R &&Report) noexcept
{
    try {
        Body();
    } catch (const EError &E) {
        Report(E.Message());
    } catch (const std::exception &E) {
        Report(QString::fromLocal8Bit(E.what()));
    } catch (...) {
        Report(QStringLiteral("Неизвестная ошибка"));
    }
}

// Runs Body and hands any exception it throws to ReportError: the wrapper for every handler
// that Qt calls.
template <typename F> void Guarded(F &&Body) noexcept
{
    Guarded(std::forward<F>(Body), ReportError);
}
