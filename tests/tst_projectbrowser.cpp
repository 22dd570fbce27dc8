// Which project is on display, without the pop-up: the position brought into the list, the
// steps and the deletion of the buttons, new projects in front, and the page the title opens.

#include "feed/ProjectBrowser.h"

#include <QTest>

#include <memory>
#include <optional>

namespace {

// Projects named by Titles, the first one at index 0, each linked to its own page.
void Fill(TProjectList &Projects, const QStringList &Titles)
{
    // Goes from the last title to the first because each Add puts its project in front: for {"a",
    // "b", "c"} it adds c, b, a, and a ends at index 0. An empty list of titles adds nothing.
    for (auto I = Titles.size(); I > 0; --I) {
        auto P = std::make_unique<TProjectInfo>();
        P->Title = Titles[I - 1];
        P->Link = QStringLiteral("https://www.tarvolink.example/projects/%1.html").arg(P->Title);
        Projects.Add(std::move(P));
    }
}

// Reads the list by index without going through the browser, so it neither moves the position nor
// marks a project viewed.
QStringList Titles(const TProjectList &Projects)
{
    QStringList Result;
    for (int I = 0; I < Projects.Count(); ++I) {
        Result << Projects.At(I).Title;
    }
    return Result;
}

// The title of the project displayed now on screen, empty for none.
QString Displayed(TProjectBrowser &Browser)
{
    // Displays as if on screen, so calling this helper marks the project viewed; a test that
    // checks for unviewed projects has to do so before the call.
    const TProjectInfo *Project = Browser.Display(true);
    return Project != nullptr ? Project->Title : QString();
}

} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot with the same name and
// "_data". Each run builds its own list and browser, so no row depends on another.
class TestProjectBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayBringsThePositionIntoTheList_data();
    void displayBringsThePositionIntoTheList();
    void displayMarksViewedOnScreenAndKeepsTheLink();
    void steps_data();
    void steps();
    void deleting_data();
    void deleting();
    void newProjectsInFrontKeepThePosition();
    void pageOfTheTitle_data();
    void pageOfTheTitle();
};

void TestProjectBrowser::displayBringsThePositionIntoTheList_data()
{
    QTest::addColumn<int>("Count");
    QTest::addColumn<int>("Position");
    QTest::addColumn<int>("Shown");
    QTest::newRow("inside") << 5 << 2 << 2;
    QTest::newRow("beyond the end: the last one") << 5 << 40 << 4;
    QTest::newRow("below the start: the first one") << 5 << -3 << 0;
    // The last index of an empty list would be -1, so this row pins that the position still ends
    // at 0.
    QTest::newRow("empty list, any position: 0") << 0 << 7 << 0;
    QTest::newRow("empty list below 0: 0") << 0 << -1 << 0;
}

void TestProjectBrowser::displayBringsThePositionIntoTheList()
{
    // QFETCH finds a column by the name of its variable, so these names and those given to
    // addColumn must change together.
    QFETCH(int, Count);
    QFETCH(int, Position);
    QFETCH(int, Shown);
    QStringList Names;
    for (int I = 0; I < Count; ++I) {
        Names << QString::number(I);
    }
    TProjectList Projects;
    Fill(Projects, Names);
    TProjectBrowser Browser(Projects);
    Browser.GoTo(Position);
    const TProjectInfo *Project = Browser.Display(true);
    // Compared only after Display, so the test does not depend on whether GoTo already limits the
    // position.
    QCOMPARE(Browser.CurrentIndex(), Shown);
    QCOMPARE(Project == nullptr, Count == 0);
    if (Project != nullptr) {
        // Compares addresses: the browser must hand out the list's own project, not a copy. The
        // check for null keeps At from being asked for an index in an empty list.
        QCOMPARE(Project, &Projects.At(Shown));
    }
}

void TestProjectBrowser::displayMarksViewedOnScreenAndKeepsTheLink()
{
    TProjectList Projects;
    Fill(Projects, {"a", "b", "c"});
    TProjectBrowser Browser(Projects);
    QVERIFY(Browser.CurrentLink().isEmpty());
    // Off screen the project is displayed and its link kept, but nobody saw it.
    QCOMPARE(Browser.Display(false), &Projects.At(0));
    QVERIFY(!Projects.At(0).Viewed);
    QCOMPARE(Browser.CurrentLink(), Projects.At(0).Link);
    QCOMPARE(Displayed(Browser), QStringLiteral("a"));
    QVERIFY(Projects.At(0).Viewed);
    QVERIFY(!Projects.At(1).Viewed);

    // The link stays with the last project displayed, even once it is gone.
    Browser.GoTo(2);
    QCOMPARE(Displayed(Browser), QStringLiteral("c"));
    // A copy of the text, taken first because the project that holds it goes with the deletion.
    const QString Last = Projects.At(2).Link;
    // By now a and c are viewed and b is not; with false all three go, as the empty display and
    // index 0 below show.
    Projects.DeleteProjects(false);
    QCOMPARE(Displayed(Browser), QString());
    QCOMPARE(Browser.CurrentIndex(), 0);
    QCOMPARE(Browser.CurrentLink(), Last);
}

void TestProjectBrowser::steps_data()
{
    QTest::addColumn<int>("From");
    QTest::addColumn<QString>("Step");
    QTest::addColumn<bool>("Moved");
    QTest::addColumn<int>("To");
    QTest::newRow("previous") << 2 << "previous" << true << 1;
    // Steps don't wrap around: at either end the position stays and the result is false.
    QTest::newRow("previous on the first: nothing") << 0 << "previous" << false << 0;
    QTest::newRow("next") << 2 << "next" << true << 3;
    QTest::newRow("next on the last: nothing") << 4 << "next" << false << 4;
    QTest::newRow("first") << 3 << "first" << true << 0;
    QTest::newRow("last") << 1 << "last" << true << 4;
}

void TestProjectBrowser::steps()
{
    QFETCH(int, From);
    QFETCH(QString, Step);
    QFETCH(bool, Moved);
    QFETCH(int, To);
    TProjectList Projects;
    Fill(Projects, {"a", "b", "c", "d", "e"});
    TProjectBrowser Browser(Projects);
    Browser.GoTo(From);
    // First and Last leave this true, which matches Moved in their rows.
    bool Result = true;
    if (Step == u"previous") {
        Result = Browser.Previous();
    } else if (Step == u"next") {
        Result = Browser.Next();
    } else if (Step == u"first") {
        Browser.First();
    } else {
        Browser.Last();
    }
    QCOMPARE(Result, Moved);
    QCOMPARE(Browser.CurrentIndex(), To);
    // A step marks nothing viewed: only a display does.
    QCOMPARE(Projects.UnviewedCount(), 5);
}

void TestProjectBrowser::deleting_data()
{
    QTest::addColumn<QStringList>("Before");
    QTest::addColumn<int>("Current");
    QTest::addColumn<bool>("Deleted");
    QTest::addColumn<QStringList>("After");
    QTest::addColumn<QString>("Shown");
    QTest::newRow("first") << QStringList{"a", "b", "c"} << 0 << true << QStringList{"b", "c"}
                           << "b";
    // The position stays an index: without b at 1, c slides from 2 to 1 and is displayed.
    QTest::newRow("middle: the next older moves into view")
        << QStringList{"a", "b", "c"} << 1 << true << QStringList{"a", "c"} << "c";
    // Index 2 lies past the end of the two projects left, so the position falls back to 1, which
    // is b.
    QTest::newRow("last: the new last one")
        << QStringList{"a", "b", "c"} << 2 << true << QStringList{"a", "b"} << "b";
    QTest::newRow("the only one") << QStringList{"a"} << 0 << true << QStringList{} << "";
    QTest::newRow("empty list: nothing") << QStringList{} << 0 << false << QStringList{} << "";
}

void TestProjectBrowser::deleting()
{
    QFETCH(QStringList, Before);
    QFETCH(int, Current);
    QFETCH(bool, Deleted);
    QFETCH(QStringList, After);
    QFETCH(QString, Shown);
    TProjectList Projects;
    Fill(Projects, Before);
    TProjectBrowser Browser(Projects);
    Browser.GoTo(Current);
    QCOMPARE(Browser.DeleteCurrent(), Deleted);
    QCOMPARE(Titles(Projects), After);
    // No GoTo comes between the deletion and this display, so the browser itself has to land on
    // the right project.
    QCOMPARE(Displayed(Browser), Shown);
}

void TestProjectBrowser::newProjectsInFrontKeepThePosition()
{
    TProjectList Projects;
    Fill(Projects, {"a", "b", "c", "d", "e"});
    TProjectBrowser Browser(Projects);
    Browser.GoTo(2);
    QCOMPARE(Displayed(Browser), QStringLiteral("c"));
    // The feed reading puts the oldest new project in first, the newest last.
    Fill(Projects, {"new1", "new2", "new3"});
    // The list is now new1, new2, new3, a, b, c, d, e: the index 2 is kept, not the project, and c
    // has moved on to 5.
    QCOMPARE(Displayed(Browser), QStringLiteral("new3"));
    QCOMPARE(Browser.CurrentIndex(), 2);
}

void TestProjectBrowser::pageOfTheTitle_data()
{
    QTest::addColumn<QString>("Link");
    QTest::addColumn<QUrl>("Page");
    // An empty QUrl stands in the rows for a link that opens no page.
    const QUrl None;
    QTest::newRow("https") << "https://www.tarvolink.example/projects/12.html"
                           << QUrl("https://www.tarvolink.example/projects/12.html");
    QTest::newRow("http with blanks around") << "\n  http://www.tarvolink.example/p/2  \n"
                                             << QUrl("http://www.tarvolink.example/p/2");
    // QUrl turns the scheme into lower case when parsing, hence the expected address.
    QTest::newRow("capital scheme")
        << "HTTPS://www.tarvolink.example/p/1" << QUrl("https://www.tarvolink.example/p/1");
    QTest::newRow("file") << "file:///etc/passwd" << None;
    QTest::newRow("script") << "javascript:alert(1)" << None;
    QTest::newRow("local path") << "/usr/bin/xterm" << None;
    QTest::newRow("mail") << "mailto:someone@tarvolink.example" << None;
    // The scheme is a permitted one, but with three slashes the host is empty and the rest is only
    // a path.
    QTest::newRow("no host") << "http:///etc/passwd" << None;
    QTest::newRow("empty") << "" << None;
}

void TestProjectBrowser::pageOfTheTitle()
{
    QFETCH(QString, Link);
    QFETCH(QUrl, Page);
    TProjectList Projects;
    // Built on an empty list; the project added below must still be found, so the browser has to
    // follow the list rather than keep its contents from now.
    TProjectBrowser Browser(Projects);
    // Before anything was displayed there is no page.
    QCOMPARE(Browser.CurrentPage(), std::nullopt);
    auto P = std::make_unique<TProjectInfo>();
    P->Link = Link;
    Projects.Add(std::move(P));
    // Off screen is enough here, since the link is kept either way and the page comes from that
    // link.
    Browser.Display(false);
    // A missing page becomes an empty QUrl, equal to None, so one column covers both outcomes.
    QCOMPARE(Browser.CurrentPage().value_or(QUrl()), Page);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestProjectBrowser)
#include "tst_projectbrowser.moc"
