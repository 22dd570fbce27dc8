#pragma once

#include "base/Services.h"

#include <QList>
#include <QPointer>
#include <QSoundEffect>

class QDialog;

// The desktop's own services behind the program's seams.

// The name of the program's menu entry as it is installed, without ".desktop": the desktop
// knows the program by it (its tray items and notifications name it).
QString ProgramDesktopEntry();

// Message boxes that stay above every other window and block the whole program.
class TMessageBoxes : public IDialogs
{
public:
    void ShowError(const QString &Text, const QString &Caption) override;
    bool AskYesNo(QWidget *Owner, const QString &Text, const QString &Caption) override;
    void ExecModal(QDialog *Dialog) override;

    // The program ends: every box and dialog open now closes without an answer (a question
    // as with No), and none opens from now on.
    void EndAll();

private:
    // Runs Dialog modally; Rejected at once once the program ends.
    int Exec(QDialog &Dialog);

    QList<QPointer<QDialog>> FOpen;
    bool FEnded = false;
};

// Hands addresses to the desktop's default handler (xdg-open on Linux desktops).
class TDesktopUrls : public IUrlOpener
{
public:
    bool OpenUrl(const QUrl &Url) override;
};

// Plays a wave file without waiting for its end; the desktop's alert sound when the file is
// missing or cannot be read.
class TSoundEffectPlayer : public ISoundPlayer
{
public:
    // The largest sound file played; a larger one counts as unreadable.
    static constexpr qint64 MaxSoundBytes = 16 * 1024 * 1024;

    void PlaySound(const QString &FileName) override;

private:
    QSoundEffect FEffect;
};
