// Shows the notification window with three sample projects at its default place, as it
// appears when projects arrive. With a file name it saves a picture of the whole screen
// there once the fade-in is over and ends; without one it runs until the window is closed.
//
//     window-shot [picture.png]

#include "app/Notifier.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Errors go to stderr and each question is answered with yes without asking, so neither puts a box
// over the notification window. Modal dialogs still open and block until they are closed.
class TNoDialogs : public IDialogs
{
public:
    void ShowError(const QString &Text, const QString &Caption) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(Caption), qPrintable(Text));
    }
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return true; }
    void ExecModal(QDialog *Dialog) override { Dialog->exec(); }
};

// Prints the address a click would open and reports success, so trying the title or the logo
// starts no browser.
class TPrintedUrls : public IUrlOpener
{
public:
    bool OpenUrl(const QUrl &Url) override
    {
        std::printf("open %s\n", qPrintable(Url.toString()));
        return true;
    }
};

class TNoSound : public ISoundPlayer
{
public:
    void PlaySound(const QString &) override {}
};

// Link, category and day are the same for each sample; only the title, the budget, the text and
// the time of day vary.
std::unique_ptr<TProjectInfo> Sample(const QString &Title, const QString &Budget,
                                     const QString &Description, QTime Time)
{
    auto P = std::make_unique<TProjectInfo>();
    P->Title = Title;
    P->Link = QStringLiteral("https://www.tarvolink.example/projects/1024.html");
    P->Category = QStringLiteral("Категория: Веб-программирование");
    P->Budget = Budget;
    P->Description = Description;
    P->Published = DateTimeFromQt(QDateTime(QDate(2010, 5, 8), Time));
    return P;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    // Declared before the notifier and so destroyed after it: the folder, which is deleted at the
    // end of main, outlives what was given a path inside it. The same order keeps the three
    // service objects below alive, as Services holds plain pointers to them.
    QTemporaryDir Folder;
    TNoDialogs Dialogs;
    TPrintedUrls Urls;
    TNoSound Sound;
    TServices Services;
    Services.ProgramPath = Folder.filePath(QStringLiteral("tarvolink-notify"));
    Services.Dialogs = &Dialogs;
    Services.Urls = &Urls;
    Services.Sound = &Sound;
    Services.IsOnline = [] { return false; };

    TNotifier Notifier(Services);
    TProjectList &Projects = Notifier.Projects();
    Projects.Add(Sample(QStringLiteral("Логотип для кофейни"), QStringLiteral("Бюджет: 3000 руб."),
                        QStringLiteral("Нужен логотип и вывеска."), QTime(9, 15, 0)));
    Projects.Add(Sample(
        QStringLiteral("Парсер цен конкурентов на Python"), QStringLiteral("Бюджет: 8000 руб."),
        QStringLiteral("Собирать цены с пяти сайтов раз в день."), QTime(11, 2, 41)));
    // This title has 55 characters, over the window's limit of 37, so it shows the cut: the first
    // 35 characters and "...".
    Projects.Add(Sample(
        QStringLiteral("Доработка интернет-магазина: корзина, доставка и оплата"),
        QStringLiteral("Бюджет: 15000 руб."),
        QStringLiteral("Нужно доработать корзину интернет-магазина: добавить расчёт доставки, "
                       "оплату картой и письма покупателю о заказе.\n\nСроки: две недели. "
                       "Пишите в личные сообщения, приложите примеры работ."),
        QTime(12, 34, 56)));
    Notifier.Window().ShowOrRaise();

    // Without a picture to save, the program ends when the window is closed.
    QTimer Watch;
    if (argc > 1) {
        const QString Picture = QString::fromLocal8Bit(argv[1]);
        // The fade-in ends about 750 ms after the show (100 ms delay, then 26 steps of 25 ms), so
        // 1500 ms leaves as much again for a slow start.
        QTimer::singleShot(1500, &App, [&App, Picture] {
            // The format follows the file name's suffix. A picture that can't be written gives
            // exit code 1.
            const bool Saved = QGuiApplication::primaryScreen()->grabWindow(0).save(Picture);
            App.exit(Saved ? 0 : 1);
        });
    } else {
        // The close button only hides the window, so its visibility is polled twice a second. The
        // references stay valid because exec() returns before these locals go.
        QObject::connect(&Watch, &QTimer::timeout, &App, [&] {
            if (!Notifier.Window().isVisible()) {
                App.quit();
            }
        });
        Watch.start(500);
    }
    return App.exec();
}
