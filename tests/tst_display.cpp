// The project display: the fields of the project on display, the empty state, stepping
// through the list, deleting, feed texts shown as plain text, and the links the title and
// the logo open.

#include "WindowHarness.h"

#include "app/Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include <time.h>

class TDisplayTest : public QObject, private TWindowBench
{
    Q_OBJECT

private:
    // Fills the list with projects named by Titles, the first one at index 0.
    void Fill(const QStringList &Titles)
    {
        for (auto I = Titles.size(); I > 0; --I) {
            Form->Projects.Add(Project(Titles[I - 1]));
        }
    }
    QStringList ViewedTitles() const
    {
        QStringList Titles;
        for (int I = 0; I < Form->Projects.Count(); ++I) {
            if (Form->Projects.At(I).Viewed) {
                Titles.append(Form->Projects.At(I).Title);
            }
        }
        return Titles;
    }
    QStringList AllTitles() const
    {
        QStringList Titles;
        for (int I = 0; I < Form->Projects.Count(); ++I) {
            Titles.append(Form->Projects.At(I).Title);
        }
        return Titles;
    }
    void VerifyEmptyState()
    {
        QCOMPARE(Form->Label1->text(), QString());
        QCOMPARE(Form->Label4->text(), QStringLiteral("Категория: "));
        QCOMPARE(Form->Label5->text(), QStringLiteral("Бюджет: "));
        QCOMPARE(Form->Label6->text(), QString());
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("0 из 0"));
        QCOMPARE(Form->CurrentIndex, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Local time three hours east of UTC, all year round.
        qputenv("TZ", "<+03>-3");
        tzset();
    }

    void init() { MakeForm(); }
    void cleanup() { EndForm(); }

    void emptyState()
    {
        VerifyEmptyState();
        Form->CurrentIndex = 5;
        Form->DisplayProjectActionExecute();
        VerifyEmptyState();
        // The buttons do nothing on an empty list.
        Form->SpeedButton1Click();
        Form->SpeedButton2Click();
        Form->SpeedButton3Click();
        VerifyEmptyState();
    }

    void oneProject()
    {
        Fill({"Сайт-визитка"});
        QVERIFY(!Form->Projects.At(0).Viewed);
        Form->ShowProjectsActionExecute();
        QVERIFY(Form->isVisible());

        QCOMPARE(Form->Label1->text(), QStringLiteral("Сайт-визитка"));
        QCOMPARE(Form->Label1->toolTip(), QStringLiteral("Сайт-визитка"));
        QCOMPARE(Form->Label1->accessibleName(), QStringLiteral("Сайт-визитка"));
        QCOMPARE(Form->Label5->text(), QStringLiteral("Бюджет: 5000 руб."));
        QCOMPARE(Form->Label6->text(), QStringLiteral("08.05.2010 12:34:56"));
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("Описание проекта Сайт-визитка"));
        QCOMPARE(Form->Label4->text(), QStringLiteral("Категория: Веб-программирование"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("1 из 1"));
        QCOMPARE(Form->CurrentLink,
                 QStringLiteral("https://www.tarvolink.example/projects/Сайт-визитка.html"));
        QVERIFY(Form->Projects.At(0).Viewed);

        // The labels size themselves; the date keeps its right edge.
        QCOMPARE(Form->Label1->size(), Form->Label1->sizeHint());
        QCOMPARE(Form->Label6->size(), Form->Label6->sizeHint());
        QCOMPARE(Form->Label6->x() + Form->Label6->width(), 455);
        QCOMPARE(Form->Label6->y(), 32);
    }

    void dateText_data()
    {
        QTest::addColumn<QDateTime>("When");
        QTest::addColumn<QString>("Text");
        QTest::newRow("afternoon") << Published << "08.05.2010 12:34:56";
        QTest::newRow("morning") << QDateTime(QDate(2010, 5, 8), QTime(7, 5, 9))
                                 << "08.05.2010 07:05:09";
        QTest::newRow("midnight") << QDateTime(QDate(2010, 5, 8), QTime(0, 0)) << "08.05.2010";
        QTest::newRow("one second past midnight")
            << QDateTime(QDate(2010, 5, 8), QTime(0, 0, 1)) << "08.05.2010 00:00:01";
        QTest::newRow("a moment in UTC shows in local time")
            << QDateTime(QDate(2010, 5, 8), QTime(9, 34, 56), Qt::UTC) << "08.05.2010 12:34:56";
        QTest::newRow("local midnight")
            << QDateTime(QDate(2010, 5, 7), QTime(21, 0), Qt::UTC) << "08.05.2010";
        QTest::newRow("no date") << QDateTime() << "30.12.1899 03:00:00";
    }

    void dateText()
    {
        QFETCH(QDateTime, When);
        QFETCH(QString, Text);
        auto P = Project("Дата");
        P->Published = DateTimeFromQt(When);
        Form->Projects.Add(std::move(P));
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->Label6->text(), Text);
        QCOMPARE(Form->Label6->x() + Form->Label6->width(), 455);
    }

    void titleCut_data()
    {
        QTest::addColumn<QString>("Title");
        QTest::addColumn<QString>("Shown");
        const QString Of37 = QStringLiteral("Разработка интернет-магазина одежды!!");
        const QString Of38 = Of37 + u'?';
        QCOMPARE(Of37.size(), 37);
        QTest::newRow("short") << "Логотип"
                               << "Логотип";
        QTest::newRow("37 characters") << Of37 << Of37;
        QTest::newRow("38 characters") << Of38 << Of37.left(35) + "...";
        QTest::newRow("long") << QString(100, u'ж') << QString(35, u'ж') + "...";
        QTest::newRow("empty") << QString() << QString();
    }

    void titleCut()
    {
        QFETCH(QString, Title);
        QFETCH(QString, Shown);
        Fill({Title});
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->Label1->text(), Shown);
        QVERIFY(Form->Label1->text().size() <= 38);
        // The hint holds the whole title.
        QCOMPARE(Form->Label1->toolTip(), Title);
    }

    void stepping()
    {
        Fill({"a", "b", "c", "d", "e"});
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->Label7->text(), QStringLiteral("1 из 5"));

        // Previous on the first does nothing.
        Form->SpeedButton1Click();
        QCOMPARE(Form->CurrentIndex, 0);
        QCOMPARE(Form->Label1->text(), QStringLiteral("a"));

        QTest::mouseClick(Form->SpeedButton2, Qt::LeftButton);
        QCOMPARE(Form->CurrentIndex, 1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("b"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("2 из 5"));
        Form->SpeedButton2Click();
        Form->SpeedButton2Click();
        Form->SpeedButton2Click();
        QCOMPARE(Form->Label7->text(), QStringLiteral("5 из 5"));
        QCOMPARE(Form->Label1->text(), QStringLiteral("e"));

        // Next on the last does nothing.
        Form->SpeedButton2Click();
        QCOMPARE(Form->CurrentIndex, 4);
        QCOMPARE(Form->Label7->text(), QStringLiteral("5 из 5"));

        QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(Form->Label1->text(), QStringLiteral("d"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("4 из 5"));

        Form->GoToProject(2);
        QCOMPARE(Form->Label1->text(), QStringLiteral("c"));
        Form->GoToProject(40);
        QCOMPARE(Form->CurrentIndex, 4);
        Form->GoToProject(-3);
        QCOMPARE(Form->CurrentIndex, 0);
    }

    void displayingMarksViewed()
    {
        Fill({"a", "b", "c", "d", "e"});
        // A refresh while the pop-up is hidden marks nothing: nobody saw the project.
        QVERIFY(!Form->isVisible());
        Form->DisplayProjectActionExecute();
        Form->GoToProject(1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("b"));
        QCOMPARE(ViewedTitles(), QStringList());

        // Showing the pop-up marks the project it shows; stepping marks each one shown.
        Form->ShowProjectsActionExecute();
        QCOMPARE(ViewedTitles(), QStringList({"b"}));
        Form->GoToProject(3);
        QCOMPARE(ViewedTitles(), QStringList({"b", "d"}));

        // A refresh while it is up marks what is on screen then.
        Form->Projects.Add(Project("new"));
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->Label1->text(), QStringLiteral("c"));
        QCOMPARE(ViewedTitles(), QStringList({"b", "c", "d"}));

        // Hidden again, the refresh after the next poll marks nothing.
        Form->Image1Click();
        QVERIFY(!Form->isVisible());
        Form->Projects.Add(Project("newer"));
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->Label1->text(), QStringLiteral("b"));
        QCOMPARE(ViewedTitles(), QStringList({"b", "c", "d"}));
    }

    void newProjectsArriveInFront()
    {
        Fill({"a", "b", "c", "d", "e"});
        Form->GoToProject(2);
        QCOMPARE(Form->Label1->text(), QStringLiteral("c"));

        // The feed reading inserts the oldest new project first, the newest last.
        Form->Projects.Add(Project("new3"));
        Form->Projects.Add(Project("new2"));
        Form->Projects.Add(Project("new1"));
        Form->DisplayProjectActionExecute();
        QCOMPARE(Form->CurrentIndex, 2);
        QCOMPARE(Form->Label1->text(), QStringLiteral("new3"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("3 из 8"));
    }

    void deleting_data()
    {
        QTest::addColumn<QStringList>("Titles");
        QTest::addColumn<int>("Current");
        QTest::addColumn<QStringList>("Left");
        QTest::addColumn<QString>("Shown");
        QTest::addColumn<QString>("Counter");
        QTest::newRow("first") << QStringList{"a", "b", "c"} << 0 << QStringList{"b", "c"} << "b"
                               << "1 из 2";
        QTest::newRow("middle: the next older moves into view")
            << QStringList{"a", "b", "c"} << 1 << QStringList{"a", "c"} << "c"
            << "2 из 2";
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
        Form->GoToProject(Current);
        QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
        QCOMPARE(AllTitles(), Left);
        QCOMPARE(Form->Label1->text(), Shown);
        QCOMPARE(Form->Label7->text(), Counter);
        if (Left.isEmpty()) {
            VerifyEmptyState();
        }
    }

    void deletingViewedShowsTheLastRemaining()
    {
        Fill({"a", "b", "c", "d", "e"});
        Form->ShowProjectsActionExecute();
        Form->GoToProject(1);
        Form->GoToProject(2);
        Form->DeleteProjects(true);
        QCOMPARE(AllTitles(), QStringList({"d", "e"}));
        QCOMPARE(Form->CurrentIndex, 1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("e"));
        QCOMPARE(Form->Label7->text(), QStringLiteral("2 из 2"));

        Form->DeleteProjects(false);
        VerifyEmptyState();
        Form->DeleteProjects(false);
        VerifyEmptyState();
    }

    void descriptionIsBounded_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Shown");
        // Whether the box wraps anywhere rather than at word boundaries first.
        QTest::addColumn<bool>("Anywhere");
        const QString Words = QStringLiteral("Нужен сайт-визитка с формой заявки. ").repeated(300);
        QTest::newRow("usual") << "Нужен сайт"
                               << "Нужен сайт" << false;
        QTest::newRow("10,000 characters") << QString(10000, u'ж') << QString(10000, u'ж') << true;
        QTest::newRow("10,001 characters")
            << Words.left(10001) << Words.left(10000) + u'…' << false;
        QTest::newRow("2 MB without blanks")
            << QString(2 * 1024 * 1024, u'a') << QString(10000, u'a') + u'…' << true;
        const QString Pair = QStringLiteral("\U0001F600");
        QTest::newRow("a character of two halves across the cut")
            << QString(9999, u'a') + Pair + Pair << QString(9999, u'a') + u'…' << true;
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
        Form->Projects.Add(std::move(P));
        Form->ShowProjectsActionExecute();
        QCOMPARE(Form->Memo1->toPlainText(), Shown);
        QCOMPARE(Form->Memo1->wordWrapMode(),
                 Anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(Form->Memo1->lineWrapMode(), QTextEdit::WidgetWidth);
        // The project keeps its whole text.
        QCOMPARE(Form->Projects.At(0).Description, Text);
    }

    // Every poll ends with a refresh of the display, mostly of the same project: the box is
    // given its text only when it changes.
    void refreshWithTheSameTextLeavesTheBox()
    {
        Fill({"Первый", "Второй"});
        Form->DisplayProjectAction->trigger();
        QSignalSpy Changed(Form->Memo1, &QTextEdit::textChanged);
        Form->DisplayProjectAction->trigger();
        Form->DisplayProjectAction->trigger();
        QCOMPARE(Changed.count(), 0);
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("Описание проекта Первый"));

        // A new project in front, and the one on display moves on.
        Form->Projects.Add(Project("Новый"));
        Form->DisplayProjectAction->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("Описание проекта Новый"));

        // Typed into, the box gets its text back.
        Form->Memo1->textCursor().insertText(QStringLiteral("правка "));
        Changed.clear();
        Form->DisplayProjectAction->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("Описание проекта Новый"));

        // Another project with the same text starts the box afresh, its cursor at the start.
        auto Twin = Project("Двойник");
        Twin->Description = Form->Projects.At(0).Description;
        Form->Projects.Add(std::move(Twin));
        Form->Memo1->moveCursor(QTextCursor::End);
        Changed.clear();
        Form->DisplayProjectAction->trigger();
        QCOMPARE(Changed.count(), 1);
        QCOMPARE(Form->Memo1->textCursor().position(), 0);

        Form->DeleteProjects(false);
        QCOMPARE(Form->Memo1->toPlainText(), QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"));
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
        P->Budget = Text;
        P->Category = Text;
        P->Description = Text;
        Form->Projects.Add(std::move(P));
        Form->DisplayProjectActionExecute();

        for (QLabel *Label : {Form->Label1, Form->Label4, Form->Label5}) {
            QCOMPARE(Label->textFormat(), Qt::PlainText);
            QCOMPARE(Label->text(), Text.size() > 37 ? Text.left(35) + "..." : Text);
        }
        QCOMPARE(Form->Memo1->toPlainText(), Text);
        QVERIFY(!Form->Memo1->acceptRichText());
        // The hint shows the title's characters, whatever mark-up they hold: a hint is shown
        // as rich text when it looks like it.
        const QString Hint = Form->Label1->toolTip();
        QTextDocument Shown;
        if (Qt::mightBeRichText(Hint)) {
            Shown.setHtml(Hint);
        } else {
            Shown.setPlainText(Hint);
        }
        QCOMPARE(Shown.toPlainText(), Text);
        QCOMPARE(Form->Label1->accessibleName(), Text);
    }

    void titleOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("Link");
        QTest::addColumn<QUrl>("Opened");
        const QUrl None;
        QTest::newRow("https") << "https://www.tarvolink.example/projects/12.html"
                               << QUrl("https://www.tarvolink.example/projects/12.html");
        QTest::newRow("http") << "http://www.tarvolink.example/projects/12.html"
                              << QUrl("http://www.tarvolink.example/projects/12.html");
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
        Form->Projects.Add(std::move(P));
        Form->DisplayProjectActionExecute();
        QTest::mouseClick(Form->Label1, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(Urls.Opened, Opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{Opened});
    }

    void titleClickAfterTheLastDeletion()
    {
        // With nothing on display the title keeps the link of the last project shown.
        Fill({"a"});
        Form->DisplayProjectActionExecute();
        Form->SpeedButton3Click();
        VerifyEmptyState();
        Form->Label1Click();
        QCOMPARE(Urls.Opened, QList<QUrl>{QUrl("https://www.tarvolink.example/projects/a.html")});

        // Before any project was shown there is nothing to open.
        Urls.Opened.clear();
        Form.reset();
        init();
        Form->Label1Click();
        QCOMPARE(Urls.Opened, QList<QUrl>());
    }

    void titleClickNeedsARelease()
    {
        Fill({"a"});
        Form->DisplayProjectActionExecute();
        QTest::mousePress(Form->Label1, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(Form->Label1, Qt::LeftButton, {}, QPoint(-30, 2));
        QTest::mouseClick(Form->Label1, Qt::RightButton, {}, QPoint(2, 2));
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
        if (!Settings.isEmpty()) {
            QFile File(SettingsPath());
            QVERIFY(File.open(QIODevice::WriteOnly));
            File.write(Settings.toUtf8());
        }
        // The logo's click area is 32 x 32; the title covers its right part.
        QTest::mouseClick(Form->TarvolinkImage, Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(Urls.Opened, QList<QUrl>{Opened});
    }

    void keys_data()
    {
        QTest::addColumn<QString>("Focus"); // "box", "box with a selection", "button"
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
        for (const QString &Focus : {Box, Button}) {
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
            QTest::addRow("%s: Delete deletes the project", In.data())
                << Focus << int(Qt::Key_Delete) << None << "d" << 4 << false << false;
            QTest::addRow("%s: Enter opens its page", In.data())
                << Focus << int(Qt::Key_Return) << None << "c" << 5 << true << false;
            QTest::addRow("%s: Escape hides the window", In.data())
                << Focus << int(Qt::Key_Escape) << None << "c" << 5 << false << true;
        }
        QTest::newRow("the keypad's Enter opens the page")
            << Box << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "c" << 5
            << true << false;
        QTest::newRow("the keypad's Left, the previous project")
            << Box << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "b" << 5
            << false << false;
        // The box's own keys.
        QTest::newRow("box: Shift+Right selects")
            << Box << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "c" << 5
            << false << false;
        QTest::newRow("box: Ctrl+End moves to the end of the text")
            << Box << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier) << "c" << 5
            << false << false;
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
        Form->ShowProjectsActionExecute();
        Form->GoToProject(2);
        // The user clicked into the window.
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QWidget *Focused = Focus == u"button" ? static_cast<QWidget *>(Form->SpeedButton2)
                                              : static_cast<QWidget *>(Form->Memo1);
        Focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Focused);
        if (Focus == u"box with a selection") {
            QTextCursor Cursor = Form->Memo1->textCursor();
            Cursor.setPosition(2);
            Cursor.setPosition(6, QTextCursor::KeepAnchor);
            Form->Memo1->setTextCursor(Cursor);
        }
        const QString Description = Form->Memo1->toPlainText();
        const int Position = Form->Memo1->textCursor().position();
        const bool HadSelection = Form->Memo1->textCursor().hasSelection();
        Form->move(120, 240);
        QTRY_COMPARE(Form->pos(), QPoint(120, 240));

        QTest::keyClick(Focused, Qt::Key(Key), Modifiers);
        QCOMPARE(Form->Label1->text(), Shown);
        QCOMPARE(Form->Projects.Count(), Left);
        QCOMPARE(Urls.Opened,
                 Opened ? QList<QUrl>{QUrl("https://www.tarvolink.example/projects/c.html")}
                        : QList<QUrl>());
        QCOMPARE(Form->isVisible(), !Hidden);
        if (Hidden) {
            const TIniFile Ini(SettingsPath());
            QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 120);
            QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0), 240);
        }
        // A key the box kept moved its cursor or its selection, and changed no text.
        if (Shown == u"c" && !Opened && !Hidden && Focus != u"button") {
            const QTextCursor After = Form->Memo1->textCursor();
            QCOMPARE(Form->Memo1->toPlainText(), Description);
            QVERIFY(After.position() != Position || After.hasSelection() != HadSelection);
        }
    }
};

QTEST_MAIN(TDisplayTest)

#include "tst_display.moc"
