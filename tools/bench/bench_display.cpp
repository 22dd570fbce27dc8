// Measures how long the notification window takes to show one project, for descriptions of
// the usual size and for long ones with and without blanks: the display refresh itself, and
// the refresh with the events and the painting that follow it until the window is on the
// screen. Then the refresh after a poll that brought nothing new, with the same project on
// display.
//
//     bench-display [--quick]

#include "BenchWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Words of a usual announcement, repeated up to Length characters; without Blanks only
// their letters, run together, so that no line can break between words.
QString Text(qsizetype Length, bool Blanks)
{
    QString Words = QStringLiteral(
        "Нужно сделать сайт-визитку с каталогом услуг, формой заявки и картой проезда. "
        "Дизайн есть, нужна вёрстка и подключение к CMS. Срок две недели, оплата поэтапно. ");
    if (!Blanks) {
        Words.removeIf([](QChar C) { return !C.isLetter(); });
    }
    QString Result;
    Result.reserve(Length);
    while (Result.size() < Length) {
        Result += Words;
    }
    Result.truncate(Length);
    return Result;
}

std::unique_ptr<TProjectInfo> Project(const QString &Description)
{
    auto P = std::make_unique<TProjectInfo>();
    P->Title = QStringLiteral("Сайт-визитка для небольшой компании");
    P->Link = QStringLiteral("https://www.tarvolink.example/projects/1/");
    P->Category = QStringLiteral("Категория: Веб-разработка");
    P->Budget = QStringLiteral("Бюджет: 5000 руб.");
    P->Description = Description;
    P->Published = 40306.5;
    return P;
}

// Handles the events that follow a refresh, lets the description box finish laying out its
// text (it goes on in steps after the text is set) and paints the window.
void Settle(TNotifier &Notifier)
{
    QApplication::processEvents();
    Notifier.Window().Controls().Description->document()->documentLayout()->documentSize();
    Notifier.Window().grab();
}

struct TFigures
{
    double Refresh = 0;
    double Shown = 0;
    double Again = 0;
};

TFigures Measure(const QString &Description)
{
    TBenchWindow Bench;
    TNotifier Notifier(Bench.Services);
    Notifier.Window().show();
    QApplication::processEvents();
    Notifier.Projects().Add(Project(QStringLiteral("Короткое описание.")));
    Notifier.DisplayProject();
    QApplication::processEvents();

    TFigures Figures;
    Notifier.Projects().Add(Project(Description));
    Notifier.Browser().GoTo(0);
    Figures.Shown = MsOf([&] {
        Figures.Refresh = MsOf([&] { Notifier.DisplayProject(); });
        Settle(Notifier);
    });
    Figures.Again = MsOf([&] {
        Notifier.DisplayProject();
        Settle(Notifier);
    });
    return Figures;
}

} // namespace

int main(int argc, char *argv[])
{
    TBenchApplication App(argc, argv);
    const bool Quick = App.Quick;
    struct TCase
    {
        const char *Name;
        qsizetype Length;
        bool Blanks;
    };
    const TCase Cases[] = {
        {"usual, 600 characters", 600, true},
        {"long, 10,000 characters with blanks", 10000, true},
        {"10,000 characters without blanks", 10000, false},
        {"200 KB with blanks", 200 * 1024, true},
        {"200 KB without blanks", 200 * 1024, false},
        {"2 MB without blanks", 2 * 1024 * 1024, false},
    };
    std::printf("Showing one project in the notification window (ms; the least of %d runs)\n",
                Quick ? 1 : 5);
    std::printf("%-40s %12s %12s %14s\n", "description (one byte a character)", "refresh",
                "on screen", "poll, no news");
    for (const TCase &Case : Cases) {
        TFigures Best{1e18, 1e18, 1e18};
        for (int Run = 0; Run < (Quick ? 1 : 5); ++Run) {
            const TFigures Figures = Measure(Text(Case.Length, Case.Blanks));
            Best.Refresh = std::min(Best.Refresh, Figures.Refresh);
            Best.Shown = std::min(Best.Shown, Figures.Shown);
            Best.Again = std::min(Best.Again, Figures.Again);
        }
        std::printf("%-40s %12.1f %12.1f %14.1f\n", Case.Name, Best.Refresh, Best.Shown,
                    Best.Again);
        std::fflush(stdout);
    }
    return 0;
}
