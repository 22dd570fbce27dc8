#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTranslator;

// The application's title: the program file's name without its extension, the first letter
// in upper case and every letter after it in lower case. The error reports use it as their
// caption.
QString ApplicationTitle(const QString &ProgramPath);

// Loads Qt's own texts in Russian (the context menus of the text fields, the standard
// buttons) from Qt's translations folder into Translator and installs it in the application.
// Without the translation Qt's texts stay English; false then.
bool LoadQtTranslation(QTranslator &Translator);

// Turns SIGTERM, SIGHUP and SIGINT into the signal Received on the user-interface thread,
// so that the program can end in order when the system or the user's terminal stops it.
// One watcher at a time; the former handlers come back when it is destroyed.
class TStopSignals : public QObject
{
    Q_OBJECT
public:
    explicit TStopSignals(QObject *Parent = nullptr);
    ~TStopSignals() override;

Q_SIGNALS:
    void Received();

private:
    void Drain();

    QSocketNotifier *FNotifier = nullptr;
};
