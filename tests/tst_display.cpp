// The project display: the fields of the project on display, the empty state, stepping
// through the list, deleting, feed texts shown as plain text, and the links the title and
// the logo open.

#include "WindowHarness.h"

#include "app/Notifier.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include <time.h>

// Drives the whole notifier with its window and checks what the user sees for a given project
// list. Projects go in through the list, a display refresh or a step carries the current one into
// the window's controls, and the tests read those controls back. Pages the program opens are
// compared through Urls.Opened. The position is an index into the list, not tied to a project, so
// projects added in front or deleted change what the same index shows. A notifier is made before
// every test and data row and ended after it, while the locale and the time zone set at the start
// hold for the whole run.
class TDisplayTest : public QObject, private TWindowBench
{
    Q_OBJECT

private:
    // Fills the list with projects named by Titles, the first one at index 0.
    void Fill(const QStringList &Titles)
    {
        // Add() puts a project in front, so the titles go in backwards. For "a", "b" the list is
        // first b, then a, b.
        for (auto I = Titles.size(); I > 0; --I) {
            Notifier->Projects().Add(Project(Titles[I - 1]));
        }
    }
    // Gives the titles in list order, not in the order they were viewed, which the expected lists
    // below have to follow.
    QStringList ViewedTitles() const
    {
        QStringList Titles;
        for (int I = 0; I < Notifier->Projects().Count(); ++I) {
            if (Notifier->Projects().At(I).Viewed) {
                Titles.append(Notifier->Projects().At(I).Title);
            }
        }
        return Titles;
    }
    QStringList AllTitles() const
    {
        QStringList Titles;
        for (int I = 0; I < Notifier->Projects().Count(); ++I) {
            Titles.append(Notifier->Projects().At(I).Title);
        }
        return Titles;
    }
    // A failed comparison returns from this helper alone. The calling test is marked as failed but
    // runs on.
    void VerifyEmptyState()
    {
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QString());
        // Category and budget keep their captions when there is no project, while title and date
        // are blank.
        QCOMPARE(Notifier->Window().Controls().CategoryLabel->text(),
                 QStringLiteral("Категория: "));
        QCOMPARE(Notifier->Window().Controls().BudgetLabel->text(), QStringLiteral("Бюджет: "));
        QCOMPARE(Notifier->Window().Controls().DateLabel->text(), QString());
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("0 из 0"));
        // The index rests at 0 on an empty list too, so the first project added is the one shown.
        QCOMPARE(Notifier->Browser().CurrentIndex(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        // Set before any notifier exists, so that no text is made up under the machine's own
        // locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Local time three hours east of UTC, all year round.
        qputenv("TZ", "<+03>-3");
        // Makes the C library read the changed variable; the rows of dateText given in UTC depend
        // on the new zone.
        tzset();
    }

    void init() { MakeNotifier(); }
    void cleanup() { EndNotifier(); }

    void emptyState()
    {
        VerifyEmptyState();
        // Asks for a sixth project where there is none; the refresh has to bring the index back to
        // 0.
        Notifier->Browser().GoTo(5);
        Notifier->DisplayProject();
        VerifyEmptyState();
        // The buttons do nothing on an empty list.
        Notifier->PreviousProject();
        Notifier->NextProject();
        Notifier->DeleteShownProject();
        VerifyEmptyState();
    }

    void oneProject()
    {
        Fill({"Сайт-визитка"});
        // Adding a project does not count as seeing it. The flag is set further down by showing
        // the window.
        QVERIFY(!Notifier->Projects().At(0).Viewed);
        // No refresh is called first: showing the window fills the controls by itself.
        Notifier->Window().ShowOrRaise();
        QVERIFY(Notifier->Window().isVisible());

        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("Сайт-визитка"));
        QCOMPARE(Notifier->Window().Controls().TitleLabel->toolTip(),
                 QStringLiteral("Сайт-визитка"));
        QCOMPARE(Notifier->Window().Controls().TitleLabel->accessibleName(),
                 QStringLiteral("Сайт-визитка"));
        QCOMPARE(Notifier->Window().Controls().BudgetLabel->text(),
                 QStringLiteral("Бюджет: 5000 руб."));
        QCOMPARE(Notifier->Window().Controls().DateLabel->text(),
                 QStringLiteral("08.05.2010 12:34:56"));
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("Описание проекта Сайт-визитка"));
        QCOMPARE(Notifier->Window().Controls().CategoryLabel->text(),
                 QStringLiteral("Категория: Веб-программирование"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("1 из 1"));
        QCOMPARE(Notifier->Browser().CurrentLink(),
                 QStringLiteral("https://www.tarvolink.example/projects/Сайт-визитка.html"));
        QVERIFY(Notifier->Projects().At(0).Viewed);

        // The labels size themselves; the date keeps its right edge.
        QCOMPARE(Notifier->Window().Controls().TitleLabel->size(),
                 Notifier->Window().Controls().TitleLabel->sizeHint());
        QCOMPARE(Notifier->Window().Controls().DateLabel->size(),
                 Notifier->Window().Controls().DateLabel->sizeHint());
        // The label's width depends on its text, so its left side moves and the right edge stays
        // at 455.
        QCOMPARE(Notifier->Window().Controls().DateLabel->x() +
                     Notifier->Window().Controls().DateLabel->width(),
                 455);
        QCOMPARE(Notifier->Window().Controls().DateLabel->y(), 32);
    }

    void dateText_data()
    {
        QTest::addColumn<QDateTime>("When");
        QTest::addColumn<QString>("Text");
        QTest::newRow("afternoon") << Published << "08.05.2010 12:34:56";
        QTest::newRow("morning") << QDateTime(QDate(2010, 5, 8), QTime(7, 5, 9))
                                 << "08.05.2010 07:05:09";
        // A time of exactly 00:00:00 is left out, and a second later it is back, as the next row
        // shows.
        QTest::newRow("midnight") << QDateTime(QDate(2010, 5, 8), QTime(0, 0)) << "08.05.2010";
        QTest::newRow("one second past midnight")
            << QDateTime(QDate(2010, 5, 8), QTime(0, 0, 1)) << "08.05.2010 00:00:01";
        QTest::newRow("a moment in UTC shows in local time")
            << QDateTime(QDate(2010, 5, 8), QTime(9, 34, 56), Qt::UTC) << "08.05.2010 12:34:56";
        // 21:00 UTC on 7 May is 00:00 on 8 May three hours further east. Whether the time is left
        // out is decided after the conversion, and the day changes with it.
        QTest::newRow("local midnight")
            << QDateTime(QDate(2010, 5, 7), QTime(21, 0), Qt::UTC) << "08.05.2010";
        // An invalid date stands for midnight UTC on 30.12.1899. The three hours to local time
        // make it 03:00:00, so the time is shown.
        QTest::newRow("no date") << QDateTime() << "30.12.1899 03:00:00";
    }

    void dateText()
    {
        QFETCH(QDateTime, When);
        QFETCH(QString, Text);
        auto P = Project("Дата");
        P->Published = DateTimeFromQt(When);
        Notifier->Projects().Add(std::move(P));
        Notifier->DisplayProject();
        QCOMPARE(Notifier->Window().Controls().DateLabel->text(), Text);
        // The same edge for the short text of a bare date and for the long one with a time.
        QCOMPARE(Notifier->Window().Controls().DateLabel->x() +
                     Notifier->Window().Controls().DateLabel->width(),
                 455);
    }

    void titleCut_data()
    {
        // Titles up to 37 characters are shown whole. A longer one keeps its first 35 characters
        // and gets three dots.
        QTest::addColumn<QString>("Title");
        QTest::addColumn<QString>("Shown");
        const QString Of37 = QStringLiteral("Разработка интернет-магазина одежды!!");
        const QString Of38 = Of37 + u'?';
        // Guards the literal: the next rows test the limit only as long as it has exactly 37
        // characters.
        QCOMPARE(Of37.size(), 37);
        QTest::newRow("short") << "Логотип"
                               << "Логотип";
        QTest::newRow("37 characters") << Of37 << Of37;
        // One character over the limit: 35 and three dots make 38, so the cut text is as long as
        // the title was.
        QTest::newRow("38 characters") << Of38 << Of37.left(35) + "...";
        QTest::newRow("long") << QString(100, u'ж') << QString(35, u'ж') + "...";
        QTest::newRow("empty") << QString() << QString();
    }

    void titleCut()
    {
        QFETCH(QString, Title);
        QFETCH(QString, Shown);
        Fill({Title});
        Notifier->DisplayProject();
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), Shown);
        // 38 is the most a cut title can reach, 35 characters and three dots.
        QVERIFY(Notifier->Window().Controls().TitleLabel->text().size() <= 38);
        // The hint holds the whole title.
        QCOMPARE(Notifier->Window().Controls().TitleLabel->toolTip(), Title);
    }

    void stepping()
    {
        // The index runs from 0 and the counter from 1: index 0 of five projects reads as 1 of 5.
        Fill({"a", "b", "c", "d", "e"});
        Notifier->DisplayProject();
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("1 из 5"));

        // Previous on the first does nothing.
        Notifier->PreviousProject();
        QCOMPARE(Notifier->Browser().CurrentIndex(), 0);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("a"));

        // This step goes through the button and the next ones through the slot, so the button's
        // connection is tested as well.
        QTest::mouseClick(Notifier->Window().Controls().NextButton, Qt::LeftButton);
        QCOMPARE(Notifier->Browser().CurrentIndex(), 1);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("b"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("2 из 5"));
        Notifier->NextProject();
        Notifier->NextProject();
        Notifier->NextProject();
        // One click and three calls lead from index 0 to 4, the last project.
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("5 из 5"));
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("e"));

        // Next on the last does nothing.
        Notifier->NextProject();
        QCOMPARE(Notifier->Browser().CurrentIndex(), 4);
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("5 из 5"));

        QTest::mouseClick(Notifier->Window().Controls().PreviousButton, Qt::LeftButton);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("d"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("4 из 5"));

        Notifier->GoToProject(2);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("c"));
        // An index outside the list is brought to the nearest end: 40 becomes 4, and -3 becomes 0.
        Notifier->GoToProject(40);
        QCOMPARE(Notifier->Browser().CurrentIndex(), 4);
        Notifier->GoToProject(-3);
        QCOMPARE(Notifier->Browser().CurrentIndex(), 0);
    }

    void displayingMarksViewed()
    {
        Fill({"a", "b", "c", "d", "e"});
        // A refresh while the pop-up is hidden marks nothing: nobody saw the project.
        QVERIFY(!Notifier->Window().isVisible());
        Notifier->DisplayProject();
        Notifier->GoToProject(1);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("b"));
        QCOMPARE(ViewedTitles(), QStringList());

        // Showing the pop-up marks the project it shows; stepping marks each one shown.
        Notifier->Window().ShowOrRaise();
        // The first project, a, stays unmarked: it was on display while the window was hidden.
        QCOMPARE(ViewedTitles(), QStringList({"b"}));
        Notifier->GoToProject(3);
        QCOMPARE(ViewedTitles(), QStringList({"b", "d"}));

        // A refresh while it is up marks what is on screen then.
        Notifier->Projects().Add(Project("new"));
        Notifier->DisplayProject();
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("c"));
        QCOMPARE(ViewedTitles(), QStringList({"b", "c", "d"}));

        // Hidden again, the refresh after the next poll marks nothing.
        Notifier->Window().CloseButtonClick();
        QVERIFY(!Notifier->Window().isVisible());
        // One more in front makes index 3 b. It was marked when the window first came up, so the
        // expected list stays the same.
        Notifier->Projects().Add(Project("newer"));
        Notifier->DisplayProject();
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("b"));
        QCOMPARE(ViewedTitles(), QStringList({"b", "c", "d"}));
    }

    void newProjectsArriveInFront()
    {
        Fill({"a", "b", "c", "d", "e"});
        Notifier->GoToProject(2);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("c"));

        // The feed reading inserts the oldest new project first, the newest last.
        Notifier->Projects().Add(Project("new3"));
        Notifier->Projects().Add(Project("new2"));
        Notifier->Projects().Add(Project("new1"));
        Notifier->DisplayProject();
        // The index stays at 2 with the list new1, new2, new3, a and so on, so the third new
        // project has taken the place of c.
        QCOMPARE(Notifier->Browser().CurrentIndex(), 2);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("new3"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("3 из 8"));
    }

    void deleting_data()
    {
        QTest::addColumn<QStringList>("Titles");
        QTest::addColumn<int>("Current");
        QTest::addColumn<QStringList>("Left");
        QTest::addColumn<QString>("Shown");
        QTest::addColumn<QString>("Counter");
        // After a deletion the index stays where it is, so the project behind moves into view: b
        // from index 1 is now at 0.
        QTest::newRow("first") << QStringList{"a", "b", "c"} << 0 << QStringList{"b", "c"} << "b"
                               << "1 из 2";
        QTest::newRow("middle: the next older moves into view")
            << QStringList{"a", "b", "c"} << 1 << QStringList{"a", "c"} << "c"
            << "2 из 2";
        // Index 2 no longer exists in a list of two and falls back to 1, the new last project.
        QTest::newRow("last: the new last one")
            << QStringList{"a", "b", "c"} << 2 << QStringList{"a", "b"} << "b"
            << "2 из 2";
        QTest::newRow("the only one") << QStringList{"a"} << 0 << QStringList{} << ""
                                      << "0 из 0";
    }

    void deleting()
    {
        QFETCH(QStringList, Titles);
        QFETCH(int, Current);
        QFETCH(QStringList, Left);
        QFETCH(QString, Shown);
        QFETCH(QString, Counter);
        Fill(Titles);
        Notifier->GoToProject(Current);
        QTest::mouseClick(Notifier->Window().Controls().DeleteButton, Qt::LeftButton);
        QCOMPARE(AllTitles(), Left);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), Shown);
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), Counter);
        // Deleting the only project must leave the same state as a list that was empty from the
        // start, in the other controls too.
        if (Left.isEmpty()) {
            VerifyEmptyState();
        }
    }

    void deletingViewedShowsTheLastRemaining()
    {
        Fill({"a", "b", "c", "d", "e"});
        // The window has to be visible for projects to be marked. Showing it marks a, and the two
        // steps mark b and c.
        Notifier->Window().ShowOrRaise();
        Notifier->GoToProject(1);
        Notifier->GoToProject(2);
        // True deletes the viewed projects alone, false the whole list.
        Notifier->DeleteProjects(true);
        QCOMPARE(AllTitles(), QStringList({"d", "e"}));
        // Index 2 is past the end of the two projects left and falls back to 1.
        QCOMPARE(Notifier->Browser().CurrentIndex(), 1);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("e"));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("2 из 2"));

        Notifier->DeleteProjects(false);
        VerifyEmptyState();
        // Again on the list that is already empty, where it must change nothing.
        Notifier->DeleteProjects(false);
        VerifyEmptyState();
    }

    void descriptionIsBounded_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Shown");
        // Whether the box wraps anywhere rather than at word boundaries first.
        QTest::addColumn<bool>("Anywhere");
        // A sentence of 36 characters, 300 times over: 10,800 characters, enough for the cut at
        // 10,000, with blanks all through it.
        const QString Words = QStringLiteral("Нужен сайт-визитка с формой заявки. ").repeated(300);
        QTest::newRow("usual") << "Нужен сайт"
                               << "Нужен сайт" << false;
        // Exactly at the limit, so nothing is cut and no ellipsis added. It is a single run
        // without a blank, so the box may break it anywhere.
        QTest::newRow("10,000 characters") << QString(10000, u'ж') << QString(10000, u'ж') << true;
        QTest::newRow("10,001 characters")
            << Words.left(10001) << Words.left(10000) + u'…' << false;
        QTest::newRow("2 MB without blanks")
            << QString(2 * 1024 * 1024, u'a') << QString(10000, u'a') + u'…' << true;
        const QString Pair = QStringLiteral("\U0001F600");
        // The emoji takes two UTF-16 units, at positions 9,999 and 10,000 counted from 0. A cut
        // after 10,000 units would keep half of it, so the text ends one unit earlier.
        QTest::newRow("a character of two halves across the cut")
            << QString(9999, u'a') + Pair + Pair << QString(9999, u'a') + u'…' << true;
        // 1,000 characters without a blank still wrap at words first; 1,001 in the next row switch
        // the box to breaking anywhere.
        QTest::newRow("a word of 1,000 characters")
            << QString(1000, u'a') + u' ' + Words.left(500)
            << QString(1000, u'a') + u' ' + Words.left(500) << false;
        QTest::newRow("a run of 1,001 characters") << Words.left(500) + QString(1001, u'a')
                                                   << Words.left(500) + QString(1001, u'a') << true;
    }

    void descriptionIsBounded()
    {
        QFETCH(QString, Text);
        QFETCH(QString, Shown);
        QFETCH(bool, Anywhere);
        auto P = Project(QStringLiteral("Длинный"));
        P->Description = Text;
        Notifier->Projects().Add(std::move(P));
        // The window is really shown, so the bounded text goes through the layout as it would for
        // a user.
        Notifier->Window().ShowOrRaise();
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(), Shown);
        QCOMPARE(Notifier->Window().Controls().Description->wordWrapMode(),
                 Anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The wrap mode checked above takes effect only while lines are wrapped at all, here at
        // the width of the box.
        QCOMPARE(Notifier->Window().Controls().Description->lineWrapMode(), QTextEdit::WidgetWidth);
        // The project keeps its whole text.
        QCOMPARE(Notifier->Projects().At(0).Description, Text);
    }

    // Every poll ends with a refresh of the display, mostly of the same project: the box is
    // given its text only when it changes.
    void refreshWithTheSameTextLeavesTheBox()
    {
        Fill({"Первый", "Второй"});
        Notifier->Actions().DisplayProject->trigger();
        // The spy comes after the first refresh, whose filling of the box must not be counted.
        QSignalSpy Changed(Notifier->Window().Controls().Description, &QTextEdit::textChanged);
        Notifier->Actions().DisplayProject->trigger();
        Notifier->Actions().DisplayProject->trigger();
        QCOMPARE(Changed.count(), 0);
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("Описание проекта Первый"));

        // A new project in front, and the one on display moves on.
        Notifier->Projects().Add(Project("Новый"));
        Notifier->Actions().DisplayProject->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("Описание проекта Новый"));

        // Typed into, the box gets its text back.
        Notifier->Window().Controls().Description->textCursor().insertText(
            QStringLiteral("правка "));
        // The insertion above emitted textChanged itself. Clearing leaves the refresh alone to be
        // counted.
        Changed.clear();
        Notifier->Actions().DisplayProject->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("Описание проекта Новый"));

        // Another project with the same text starts the box afresh, its cursor at the start.
        auto Twin = Project("Двойник");
        // Copied from the project now at index 0, before the twin is added in front and takes that
        // index.
        Twin->Description = Notifier->Projects().At(0).Description;
        Notifier->Projects().Add(std::move(Twin));
        // Puts the cursor away from 0, so that position 0 below shows that the box was filled
        // anew.
        Notifier->Window().Controls().Description->moveCursor(QTextCursor::End);
        Changed.clear();
        Notifier->Actions().DisplayProject->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Notifier->Window().Controls().Description->textCursor().position(), 0);

        Notifier->DeleteProjects(false);
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(),
                 QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
    }

    void feedTextsShowAsPlainText_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::newRow("bold") << "<b>Срочно</b> нужен сайт";
        QTest::newRow("link") << "<a href=\"file:///etc/passwd\">жми</a>";
        QTest::newRow("image") << "<img src=\"http://127.0.0.1:1/x.png\">";
        QTest::newRow("entities") << "Цена &lt; 100 &amp; торг";
        QTest::newRow("rich text marker") << "<qt>Привет</qt>";
    }

    void feedTextsShowAsPlainText()
    {
        QFETCH(QString, Text);
        auto P = Project(QStringLiteral("x"));
        P->Title = Text;
        // The budget and category labels show their fields as they are, without adding a caption,
        // which is why the same text is expected in all three labels.
        P->Budget = Text;
        P->Category = Text;
        P->Description = Text;
        Notifier->Projects().Add(std::move(P));
        Notifier->DisplayProject();

        for (QLabel *Label :
             {Notifier->Window().Controls().TitleLabel, Notifier->Window().Controls().CategoryLabel,
              Notifier->Window().Controls().BudgetLabel}) {
            QCOMPARE(Label->textFormat(), Qt::PlainText);
            // The cut applies above 37 characters. The longest texts here, the link and the image,
            // have 36 and are expected whole.
            QCOMPARE(Label->text(), Text.size() > 37 ? Text.left(35) + "..." : Text);
        }
        QCOMPARE(Notifier->Window().Controls().Description->toPlainText(), Text);
        // Covers the way in that the labels do not have: rich text pasted into the box.
        QVERIFY(!Notifier->Window().Controls().Description->acceptRichText());
        // The hint shows the title's characters, whatever mark-up they hold: a hint is shown
        // as rich text when it looks like it.
        const QString Hint = Notifier->Window().Controls().TitleLabel->toolTip();
        QTextDocument Shown;
        // Takes the same decision as a tool tip does and then reads the result as plain text. A
        // title with mark-up therefore has to be escaped in the hint, or its tags would vanish
        // here.
        if (Qt::mightBeRichText(Hint)) {
            Shown.setHtml(Hint);
        } else {
            Shown.setPlainText(Hint);
        }
        QCOMPARE(Shown.toPlainText(), Text);
        // The accessible name is not read as mark-up, so it carries the title unescaped.
        QCOMPARE(Notifier->Window().Controls().TitleLabel->accessibleName(), Text);
    }

    void titleOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("Link");
        QTest::addColumn<QUrl>("Opened");
        // An empty address in the table means that no page may be opened.
        const QUrl None;
        QTest::newRow("https") << "https://www.tarvolink.example/projects/12.html"
                               << QUrl("https://www.tarvolink.example/projects/12.html");
        QTest::newRow("http") << "http://www.tarvolink.example/projects/12.html"
                              << QUrl("http://www.tarvolink.example/projects/12.html");
        // QUrl turns the scheme into lower case, so the check must accept capitals and the address
        // opened has small letters.
        QTest::newRow("capital scheme")
            << "HTTPS://www.tarvolink.example/p/1" << QUrl("https://www.tarvolink.example/p/1");
        QTest::newRow("blanks around") << "\n  http://www.tarvolink.example/p/2  \n"
                                       << QUrl("http://www.tarvolink.example/p/2");
        QTest::newRow("query") << "https://www.tarvolink.example/p?id=3&ref=rss"
                               << QUrl("https://www.tarvolink.example/p?id=3&ref=rss");
        QTest::newRow("file") << "file:///etc/passwd" << None;
        QTest::newRow("script") << "javascript:alert(1)" << None;
        QTest::newRow("local path") << "/usr/bin/xterm" << None;
        QTest::newRow("relative path") << "projects/12.html" << None;
        QTest::newRow("windows path") << "C:\\Windows\\System32\\calc.exe" << None;
        QTest::newRow("mail") << "mailto:someone@tarvolink.example" << None;
        QTest::newRow("ftp") << "ftp://www.tarvolink.example/x" << None;
        // The scheme alone is not enough: an http address without a host is turned down as well.
        QTest::newRow("no host") << "http:///etc/passwd" << None;
        QTest::newRow("desktop entry") << "applications:firefox.desktop" << None;
        QTest::newRow("empty") << "" << None;
    }

    void titleOpensOnlyWebPages()
    {
        QFETCH(QString, Link);
        QFETCH(QUrl, Opened);
        auto P = Project("Проект");
        P->Link = Link;
        Notifier->Projects().Add(std::move(P));
        Notifier->DisplayProject();
        // A point close to the corner lies inside the label even when the title is short, as the
        // label is only as large as its text.
        QTest::mouseClick(Notifier->Window().Controls().TitleLabel, Qt::LeftButton, {},
                          QPoint(2, 2));
        // The whole list is compared, so a page opened twice would fail too.
        QCOMPARE(Urls.Opened, Opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{Opened});
    }

    void titleClickAfterTheLastDeletion()
    {
        // With nothing on display the title keeps the link of the last project shown.
        Fill({"a"});
        Notifier->DisplayProject();
        Notifier->DeleteShownProject();
        VerifyEmptyState();
        // Called directly, because the title is blank now and a click would depend on the size of
        // an empty label.
        Notifier->OpenProjectPage();
        QCOMPARE(Urls.Opened, QList<QUrl>{QUrl("https://www.tarvolink.example/projects/a.html")});

        // Before any project was shown there is nothing to open.
        Urls.Opened.clear();
        // The old notifier goes before init() makes the next one, so there are not two at a time.
        // The new one has not shown a project and so has no link.
        Notifier.reset();
        init();
        Notifier->OpenProjectPage();
        QCOMPARE(Urls.Opened, QList<QUrl>());
    }

    void titleClickNeedsARelease()
    {
        Fill({"a"});
        Notifier->DisplayProject();
        QTest::mousePress(Notifier->Window().Controls().TitleLabel, Qt::LeftButton, {},
                          QPoint(2, 2));
        // The button is released 30 pixels left of the label. As with a push button, moving off
        // before letting go takes the click back.
        QTest::mouseRelease(Notifier->Window().Controls().TitleLabel, Qt::LeftButton, {},
                            QPoint(-30, 2));
        // The right button is pressed and released inside the title, and still opens nothing.
        QTest::mouseClick(Notifier->Window().Controls().TitleLabel, Qt::RightButton, {},
                          QPoint(2, 2));
        QCOMPARE(Urls.Opened, QList<QUrl>());
    }

    void logoOpensTheHomePage_data()
    {
        QTest::addColumn<QString>("Settings");
        QTest::addColumn<QUrl>("Opened");
        QTest::newRow("default site") << "" << QUrl("https://www.tarvolink.example/");
        QTest::newRow("site from the settings") << "[Main]\nSite=http://127.0.0.1:8080\n"
                                                << QUrl("http://127.0.0.1:8080/");
    }

    void logoOpensTheHomePage()
    {
        QFETCH(QString, Settings);
        QFETCH(QUrl, Opened);
        // The default row writes no file at all, so the built-in site is tested without settings.
        if (!Settings.isEmpty()) {
            // The notifier already exists at this point, so the site must be read after its
            // construction. The file object closes at the end of this block, which writes the data
            // out before the click.
            QFile File(SettingsPath());
            QVERIFY(File.open(QIODevice::WriteOnly));
            File.write(Settings.toUtf8());
        }
        // The logo's click area is 32 x 32; the title covers its right part.
        QTest::mouseClick(Notifier->Window().Controls().Logo, Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(Urls.Opened, QList<QUrl>{Opened});
    }

    void keys_data()
    {
        QTest::addColumn<QString>("Focus"); // "box", "box with a selection", "button"
        // Kept as int, so the rows cast their Qt::Key values: a fetched column must have exactly
        // the type it was added with.
        QTest::addColumn<int>("Key");
        QTest::addColumn<Qt::KeyboardModifiers>("Modifiers");
        // What follows, from "c", the third of five projects a to e: the project on display
        // and the number left, the page opened, whether the window hid.
        QTest::addColumn<QString>("Shown");
        QTest::addColumn<int>("Left");
        QTest::addColumn<bool>("Opened");
        QTest::addColumn<bool>("Hidden");
        const Qt::KeyboardModifiers None;
        const QString Box = QStringLiteral("box");
        const QString Selected = QStringLiteral("box with a selection");
        const QString Button = QStringLiteral("button");
        // These nine keys belong to the window wherever the focus is, so they run once for the box
        // and once for a button.
        for (const QString &Focus : {Box, Button}) {
            // The row name is made with a printf format, which needs the bytes of the name and not
            // a QString.
            const QByteArray In = Focus.toUtf8();
            QTest::addRow("%s: Left, the previous project", In.data())
                << Focus << int(Qt::Key_Left) << None << "b" << 5 << false << false;
            QTest::addRow("%s: Page Up, the previous project", In.data())
                << Focus << int(Qt::Key_PageUp) << None << "b" << 5 << false << false;
            QTest::addRow("%s: Right, the next project", In.data())
                << Focus << int(Qt::Key_Right) << None << "d" << 5 << false << false;
            QTest::addRow("%s: Page Down, the next project", In.data())
                << Focus << int(Qt::Key_PageDown) << None << "d" << 5 << false << false;
            QTest::addRow("%s: Home, the first project", In.data())
                << Focus << int(Qt::Key_Home) << None << "a" << 5 << false << false;
            QTest::addRow("%s: End, the last project", In.data())
                << Focus << int(Qt::Key_End) << None << "e" << 5 << false << false;
            // From index 2, deleting c moves d into its place and leaves four projects.
            QTest::addRow("%s: Delete deletes the project", In.data())
                << Focus << int(Qt::Key_Delete) << None << "d" << 4 << false << false;
            QTest::addRow("%s: Enter opens its page", In.data())
                << Focus << int(Qt::Key_Return) << None << "c" << 5 << true << false;
            QTest::addRow("%s: Escape hides the window", In.data())
                << Focus << int(Qt::Key_Escape) << None << "c" << 5 << false << true;
        }
        // The keypad's Enter has a key code of its own and a keypad modifier; neither may keep it
        // from working like Return.
        QTest::newRow("the keypad's Enter opens the page")
            << Box << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "c" << 5
            << true << false;
        // Arrow keys from the keypad carry a modifier too, which must not be taken for Shift or
        // Ctrl.
        QTest::newRow("the keypad's Left, the previous project")
            << Box << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "b" << 5
            << false << false;
        // The box's own keys.
        QTest::newRow("box: Shift+Right selects")
            << Box << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "c" << 5
            << false << false;
        QTest::newRow("box: Shift+End selects to the end of the line")
            << Box << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "c" << 5
            << false << false;
        QTest::newRow("box: Ctrl+End moves to the end of the text")
            << Box << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier) << "c" << 5
            << false << false;
        // The plain arrows change sides when text is selected: they then work on the selection,
        // and the project stays.
        QTest::newRow("box: Left moves within the selection")
            << Selected << int(Qt::Key_Left) << None << "c" << 5 << false << false;
        QTest::newRow("box: Right moves within the selection")
            << Selected << int(Qt::Key_Right) << None << "c" << 5 << false << false;
        // The other keys are the window's all the same.
        QTest::newRow("box with a selection: Home, the first project")
            << Selected << int(Qt::Key_Home) << None << "a" << 5 << false << false;
        QTest::newRow("box with a selection: Page Down, the next project")
            << Selected << int(Qt::Key_PageDown) << None << "d" << 5 << false << false;
    }

    void keys()
    {
        QFETCH(QString, Focus);
        QFETCH(int, Key);
        QFETCH(Qt::KeyboardModifiers, Modifiers);
        QFETCH(QString, Shown);
        QFETCH(int, Left);
        QFETCH(bool, Opened);
        QFETCH(bool, Hidden);
        Fill({"a", "b", "c", "d", "e"});
        Notifier->Window().ShowOrRaise();
        // Index 2 is c, the project from which the table counts.
        Notifier->GoToProject(2);
        // The user clicked into the window.
        Notifier->Window().activateWindow();
        // A widget gets the keyboard focus only in an active window, so setting it earlier could
        // have no effect.
        QVERIFY(QTest::qWaitForWindowActive(&Notifier->Window()));
        // The casts give both branches one type; a button and a text box have no common pointer
        // type by themselves.
        QWidget *Focused = Focus == u"button"
                               ? static_cast<QWidget *>(Notifier->Window().Controls().NextButton)
                               : static_cast<QWidget *>(Notifier->Window().Controls().Description);
        Focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Focused);
        if (Focus == u"box with a selection") {
            QTextCursor Cursor = Notifier->Window().Controls().Description->textCursor();
            Cursor.setPosition(2);
            // The anchor stays at 2 and the cursor ends at 6, so four characters are selected and
            // there is room to move on both sides.
            Cursor.setPosition(6, QTextCursor::KeepAnchor);
            Notifier->Window().Controls().Description->setTextCursor(Cursor);
        }
        // Text, cursor and selection are noted before the key is pressed, for the comparison at
        // the end.
        const QString Description = Notifier->Window().Controls().Description->toPlainText();
        const int Position = Notifier->Window().Controls().Description->textCursor().position();
        const bool HadSelection =
            Notifier->Window().Controls().Description->textCursor().hasSelection();
        // A position different from the default of 0 read below, so that finding it in the
        // settings proves that it was saved.
        Notifier->Window().move(120, 240);
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(120, 240));

        // The key goes to the focused widget, as from a keyboard. The window gets it from there or
        // ahead of it.
        QTest::keyClick(Focused, Qt::Key(Key), Modifiers);
        QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), Shown);
        QCOMPARE(Notifier->Projects().Count(), Left);
        QCOMPARE(Urls.Opened,
                 Opened ? QList<QUrl>{QUrl("https://www.tarvolink.example/projects/c.html")}
                        : QList<QUrl>());
        QCOMPARE(Notifier->Window().isVisible(), !Hidden);
        if (Hidden) {
            // Hiding with Escape saves the position of the window, and the file is read back
            // afresh to see it.
            const TIniFile Ini(SettingsPath());
            QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 120);
            QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0), 240);
        }
        // A key the box kept moved its cursor or its selection, and changed no text.
        if (Shown == u"c" && !Opened && !Hidden && Focus != u"button") {
            const QTextCursor After = Notifier->Window().Controls().Description->textCursor();
            QCOMPARE(Notifier->Window().Controls().Description->toPlainText(), Description);
            // Either change is enough, as the keys differ: Ctrl+End moves the cursor without
            // selecting, while Shift+Right does both.
            QVERIFY(After.position() != Position || After.hasSelection() != HadSelection);
        }
    }

    // The description is for reading: what the user types there, pastes or cuts changes
    // nothing, while its text is selected with the keys or the mouse and copied.
    void descriptionIsForReading()
    {
        Fill({"a"});
        Notifier->Window().ShowOrRaise();
        Notifier->Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Notifier->Window()));
        QTextEdit *Box = Notifier->Window().Controls().Description;
        Box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Box);
        const QString Text = Box->toPlainText();
        // A known text that serves twice: Ctrl+V would bring it into the box, and Ctrl+X would
        // replace it on the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("из буфера"));

        QTest::keyClicks(Box, QStringLiteral("EDITED"));
        // Backspace and not Delete, which is the window's key and would delete the project.
        QTest::keyClick(Box, Qt::Key_Backspace);
        QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Box, Qt::Key_X, Qt::ControlModifier);
        // Enter opens the project's page, as keys() checks; here it must not break the line or
        // replace the selected text.
        QTest::keyClick(Box, Qt::Key_Return);
        QCOMPARE(Box->toPlainText(), Text);
        // The text could match after a change and its reversal; this flag shows that no edit
        // reached the document.
        QVERIFY(!Box->document()->isModified());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("из буфера"));
        // Ctrl+A selected it all; Ctrl+C copies it.
        QTest::keyClick(Box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), Text);

        // Shift and the arrows select from the cursor, which shows where it is.
        Box->moveCursor(QTextCursor::Start);
        QTest::keyClick(Box, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(Box, Qt::Key_Right, Qt::ShiftModifier);
        // Two steps to the right from the start select the first two characters.
        QCOMPARE(Box->textCursor().selectedText(), Text.left(2));
        QTest::keyClick(Box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), Text.left(2));
        // Selecting with the keys needs this flag, and a cursor of width 0 would leave the user
        // without a sign of where the selection starts.
        QVERIFY(Box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        QVERIFY(Box->cursorWidth() > 0);

        // A drag of the mouse over the text selects it too.
        Box->moveCursor(QTextCursor::Start);
        // The rectangle is in the viewport's coordinates, so the mouse events go to the viewport
        // and not to the box around it.
        const QRect First = Box->cursorRect(Box->textCursor());
        QTest::mousePress(Box->viewport(), Qt::LeftButton, {}, First.center());
        // 60 pixels to the right at the same height stays on the first line and passes over some
        // of its characters.
        QTest::mouseMove(Box->viewport(), First.center() + QPoint(60, 0));
        QTest::mouseRelease(Box->viewport(), Qt::LeftButton, {}, First.center() + QPoint(60, 0));
        QVERIFY(Box->textCursor().hasSelection());
        QCOMPARE(Box->toPlainText(), Text);
        // The project is still there, so none of the keys typed into the box was taken for a
        // deletion.
        QCOMPARE(Notifier->Projects().Count(), 1);
    }
};

// The window and its controls are widgets, so the run needs a full QApplication, which this macro
// creates.
QTEST_MAIN(TDisplayTest)

#include "tst_display.moc"
