/*
 * Checks the order and the deletion rules of TProjectList. MakeList() builds a list with known
 * titles and viewed marks, a test deletes from it, and Titles() turns what is left into strings,
 * so that one comparison covers both the content and the order.
 */
#include "feed/ProjectInfo.h"

#include <QTest>

class TestProjectList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addPutsNewestFirst();
    void deleteProjects_data();
    void deleteProjects();
    void deleteOneOutsideTheListDoesNothing();
};

namespace {

// A list of projects "1" .. "N", "1" at the front; the given positions (from 1) viewed.
TProjectList MakeList(int N, const QList<int> &Viewed)
{
    TProjectList List;
    // Counts down because Add() puts a project at the front: for N = 3 it adds "3", "2", "1" and
    // the list reads "1", "2", "3".
    for (int I = N; I >= 1; --I) {
        auto P = std::make_unique<TProjectInfo>();
        P->Title = QString::number(I);
        P->Viewed = Viewed.contains(I);
        // The list takes over the project, so P is empty afterwards and its fields must be set
        // before.
        List.Add(std::move(P));
    }
    return List;
}

QStringList Titles(const TProjectList &List)
{
    QStringList Result;
    for (int I = 0; I < List.Count(); ++I) {
        Result << List.At(I).Title;
    }
    return Result;
}

} // namespace

void TestProjectList::addPutsNewestFirst()
{
    TProjectList List;
    for (const char *Title : {"old", "new"}) {
        auto P = std::make_unique<TProjectInfo>();
        P->Title = QString::fromLatin1(Title);
        List.Add(std::move(P));
    }
    QCOMPARE(Titles(List), (QStringList{"new", "old"}));
    QVERIFY(!List.At(0).Viewed);
}

void TestProjectList::deleteProjects_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("viewed");
    QTest::addColumn<bool>("onlyViewed");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("nothing viewed") << 3 << QList<int>{} << true << QStringList{"1", "2", "3"};
    QTest::newRow("first and third of five viewed")
        << 5 << QList<int>{1, 3} << true << QStringList{"2", "4", "5"};
    QTest::newRow("all viewed") << 2 << QList<int>{1, 2} << true << QStringList{};
    // With onlyViewed false the viewed marks play no part, so the three projects not viewed go as
    // well.
    QTest::newRow("every project") << 4 << QList<int>{2} << false << QStringList{};
    QTest::newRow("empty list") << 0 << QList<int>{} << false << QStringList{};
}

void TestProjectList::deleteProjects()
{
    QFETCH(int, count);
    QFETCH(QList<int>, viewed);
    QFETCH(bool, onlyViewed);
    QFETCH(QStringList, left);
    TProjectList List = MakeList(count, viewed);
    List.DeleteProjects(onlyViewed);
    QCOMPARE(Titles(List), left);
}

void TestProjectList::deleteOneOutsideTheListDoesNothing()
{
    TProjectList List = MakeList(3, {});
    // Positions count from 0 here, unlike in MakeList(), so this removes "2".
    List.Delete(1);
    QCOMPARE(Titles(List), (QStringList{"1", "3"}));
    List.Delete(-1);
    // Two projects are left at 0 and 1, so 2 is the first position past the end.
    List.Delete(2);
    QCOMPARE(Titles(List), (QStringList{"1", "3"}));
}

QTEST_GUILESS_MAIN(TestProjectList)
#include "tst_projectlist.moc"
