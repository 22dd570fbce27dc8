#include "desktop/DesktopServices.h"

#include "base/RegularFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace {

// The buttons speak the program's language whatever translations the desktop has.
void NameButtons(QMessageBox &Box)
{
    const std::pair<QMessageBox::StandardButton, const char *> Names[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}};
    for (const auto &[Button, Name] : Names) {
        if (QAbstractButton *Shown = Box.button(Button)) {
            Shown->setText(QString::fromUtf8(Name));
        }
    }
}

void MakeSystemModal(QMessageBox &Box)
{
    NameButtons(Box);
    Box.setWindowModality(Qt::ApplicationModal);
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

QString ProgramDesktopEntry()
{
    return QStringLiteral(TN_DESKTOP_ENTRY);
}

int TMessageBoxes::Exec(QDialog &Dialog)
{
    if (FEnded) {
        return QDialog::Rejected;
    }
    FOpen.append(&Dialog);
    const int Result = Dialog.exec();
    FOpen.removeAll(&Dialog);
    return FEnded ? int(QDialog::Rejected) : Result;
}

void TMessageBoxes::EndAll()
{
    FEnded = true;
    // Each box's own wait ends once the code that runs now returns to it.
    const QList<QPointer<QDialog>> Open = FOpen;
    for (const QPointer<QDialog> &Dialog : Open) {
        if (Dialog) {
            Dialog->done(QDialog::Rejected);
        }
    }
}

void TMessageBoxes::ShowError(const QString &Text, const QString &Caption)
{
    QMessageBox Box(QMessageBox::Critical, Caption, Text, QMessageBox::Ok);
    MakeSystemModal(Box);
    Exec(Box);
}

bool TMessageBoxes::AskYesNo(QWidget *Owner, const QString &Text, const QString &Caption)
{
    // A hidden owner would place the box at the owner's unseen place: it then goes to the
    // middle of the screen instead.
    QWidget *Parent = Owner != nullptr && Owner->isVisible() ? Owner : nullptr;
    QMessageBox Box(QMessageBox::Question, Caption, Text, QMessageBox::Yes | QMessageBox::No,
                    Parent);
    Box.setDefaultButton(QMessageBox::Yes);
    MakeSystemModal(Box);
    return Exec(Box) == QMessageBox::Yes;
}

void TMessageBoxes::ExecModal(QDialog *Dialog)
{
    Exec(*Dialog);
}

bool TDesktopUrls::OpenUrl(const QUrl &Url)
{
    return QDesktopServices::openUrl(Url);
}

void TSoundEffectPlayer::PlaySound(const QString &FileName)
{
    // A file that is not a regular one, or larger than any notification sound, counts as
    // missing: the sound library would wait on a pipe for good and hold a huge file in memory.
    if (CheckRegularFile(FileName, MaxSoundBytes) != TFileRead::Read) {
        FEffect.setSource(QUrl());
        QApplication::beep();
        return;
    }
    const QUrl Source = QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath());
    if (FEffect.source() != Source) {
        FEffect.setSource(Source);
    }
    FEffect.play();
}
