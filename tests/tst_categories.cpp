/*
 * Checks the path from a category file to the check list built from it. LoadCategories turns the
 * bytes of a file into lines, whatever their encoding and line breaks, or throws an EError naming
 * the file. CategoryName, CategoryKeyOf and CategorySettingsKey split one line into the name shown
 * and the key under which its mark is stored. TCategoryList takes all lines at once through
 * Assign, asks a callback for each mark, and then acts as a Qt list model. The file tests write
 * into one temporary folder, so files made for one data row are still there for the next.
 */
#include "base/Error.h"
#include "settings/Categories.h"
#include "settings/CategoryList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

class TestCategories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void categoryLine_data();
    void categoryLine();
    void loadCategories_data();
    void loadCategories();
    void windowsAndLinuxFilesGiveTheSameList();
    void unreadableFileFails_data();
    void unreadableFileFails();
    void randomBytesReadAsLines();
    void listTakesTheLinesInOnePass();
    void listMarksAsACheckList();
    void listTellsEachChangeOfItsMarks();

private:
    // Lives as long as the test object and is deleted with it. Test functions and their rows share
    // it, so each must cope with what an earlier one left behind.
    QTemporaryDir FDir;
};

void TestCategories::categoryLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("settingsKey");

    QTest::newRow("name and id") << "Web design=12"
                                 << "Web design"
                                 << "category_id=12"
                                 << "category_id_12";
    QTest::newRow("Cyrillic name") << "Веб-дизайн=5"
                                   << "Веб-дизайн"
                                   << "category_id=5"
                                   << "category_id_5";
    // The rest of the line belongs to the id, further equals signs included: "a=b=c" has the name
    // "a" and the id "b=c".
    QTest::newRow("only the first equals sign splits") << "a=b=c"
                                                       << "a"
                                                       << "category_id=b=c"
                                                       << "category_id_b=c";
    QTest::newRow("no name") << "=7"
                             << ""
                             << "category_id=7"
                             << "category_id_7";
    QTest::newRow("no id") << "Тексты="
                           << "Тексты"
                           << "category_id="
                           << "category_id_";
    QTest::newRow("no equals sign: id from the second character") << "Design"
                                                                  << ""
                                                                  << "category_id=esign"
                                                                  << "category_id_esign";
    QTest::newRow("empty line") << ""
                                << ""
                                << "category_id="
                                << "category_id_";
    QTest::newRow("blanks kept") << " Web = 12 "
                                 << " Web "
                                 << "category_id= 12 "
                                 << "category_id_ 12 ";
}

void TestCategories::categoryLine()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, settingsKey);
    QCOMPARE(CategoryName(line), name);
    QCOMPARE(CategoryKeyOf(line), key);
    // The settings key is made from the key, not from the line. Only the first equals sign is
    // replaced: "category_id=b=c" becomes "category_id_b=c".
    QCOMPARE(CategorySettingsKey(CategoryKeyOf(line)), settingsKey);
}

void TestCategories::loadCategories_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    const QStringList ABC{"a=1", "b=2", "c=3"};
    QTest::newRow("LF") << QByteArray("a=1\nb=2\nc=3\n") << ABC;
    QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\nc=3\r\n") << ABC;
    QTest::newRow("CR") << QByteArray("a=1\rb=2\rc=3\r") << ABC;
    QTest::newRow("mixed") << QByteArray("a=1\r\nb=2\nc=3\r") << ABC;
    QTest::newRow("no break at the end") << QByteArray("a=1\nb=2\nc=3") << ABC;
    // A break ends a line and does not start another. The first CR LF after "b=2" ends that line
    // and the second ends an empty one, so the list has four entries, not five.
    QTest::newRow("empty lines are categories")
        << QByteArray("a=1\n\nb=2\r\n\r\n") << QStringList{"a=1", "", "b=2", ""};
    // The first CR stands alone and ends "a=1"; the second forms a pair with the LF and ends an
    // empty line. Only CR directly followed by LF counts as one break.
    QTest::newRow("CR CR LF is two breaks")
        << QByteArray("a=1\r\r\nb=2") << QStringList{"a=1", "", "b=2"};
    QTest::newRow("LF CR is two breaks")
        << QByteArray("a=1\n\rb=2") << QStringList{"a=1", "", "b=2"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("one break") << QByteArray("\n") << QStringList{""};
    QTest::newRow("blanks kept") << QByteArray(" a = 1 \t\n") << QStringList{" a = 1 \t"};
    QTest::newRow("UTF-8") << QString("Веб-дизайн=5\nТексты=9\n").toUtf8()
                           << QStringList{"Веб-дизайн=5", "Тексты=9"};
    // The mark must not reach the first name, where it would be an unseen character in front of
    // the text.
    QTest::newRow("UTF-8 with byte-order mark")
        << QString("\uFEFFВеб-дизайн=5\n").toUtf8() << QStringList{"Веб-дизайн=5"};
    // In UTF-8 the byte C2 must be followed by a continuation byte, which E5 is not, so these
    // bytes cannot be UTF-8 and are read in the other encoding.
    QTest::newRow("windows-1251") << QByteArray("\xC2\xE5\xE1-\xE4\xE8\xE7\xE0\xE9\xED=5\n")
                                  << QStringList{"Веб-дизайн=5"};
    // The encoding is chosen for the whole file. C3 A9 would be one valid UTF-8 character, but the
    // FF in the second line makes the first line read as windows-1251 too, two characters for the
    // two bytes.
    QTest::newRow("UTF-8 with one invalid byte reads as windows-1251")
        << QByteArray("Caf\xC3\xA9=1\n\xFF=2\n") << QStringList{"CafГ©=1", "я=2"};
    QTest::newRow("UTF-8 cut short at the end reads as windows-1251")
        << QByteArray("a=\xD0") << QStringList{"a=Р"};
    // The length is given because the text would otherwise end at the NUL. The literal is in two
    // parts because "b" is a hexadecimal digit and would be read into the escape before it.
    QTest::newRow("NUL bytes kept") << QByteArray("a\x00"
                                                  "b=1\n",
                                                  6)
                                    << QStringList{QString::fromLatin1("a\0b=1", 5)};
}

void TestCategories::loadCategories()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const QString FileName = FDir.filePath(QStringLiteral("categories.txt"));
    QFile File(FileName);
    // Each row reuses this file, so the bytes of the row before it have to go first.
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(File.write(bytes), bytes.size());
    // Closing writes out what is still buffered; the load below opens the file on its own and
    // would otherwise miss it.
    File.close();
    QCOMPARE(LoadCategories(FileName), expected);
}

void TestCategories::windowsAndLinuxFilesGiveTheSameList()
{
    const QStringList Expected{"Веб-программирование=2", "Веб-дизайн=5", "Тексты=9"};
    QCOMPARE(LoadCategories(QStringLiteral(TN_FIXTURES "/settings_categories_cp1251.txt")),
             Expected);
    QCOMPARE(LoadCategories(QStringLiteral(TN_FIXTURES "/settings_categories_utf8.txt")), Expected);
}

void TestCategories::unreadableFileFails_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing") << "missing.txt";
    QTest::newRow("folder") << "folder";
    // Opening a pipe for reading normally waits for a writer, and none comes here. A load that
    // simply opened it would hang the test instead of failing.
    QTest::newRow("a named pipe, never waited on") << "pipe";
    // The link leads to /dev/zero, which has no end, so a load that read up to the end of the file
    // would not return.
    QTest::newRow("a link to a device") << "device";
}

void TestCategories::unreadableFileFails()
{
    QFETCH(QString, relativePath);
    QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("folder")));
    // Every row runs this preparation, so from the second row on the pipe exists and EEXIST is as
    // good as success. The link below is treated likewise: if it cannot be made, it must already
    // be there.
    QVERIFY(::mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("pipe"))).constData(), 0600) ==
                0 ||
            errno == EEXIST);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), FDir.filePath(QStringLiteral("device"))) ||
            QFileInfo(FDir.filePath(QStringLiteral("device"))).isSymLink());
    const QString FileName = FDir.filePath(relativePath);
    try {
        LoadCategories(FileName);
        QFAIL("the file was read");
    } catch (const EError &E) {
        // The message has to name the file in the form the platform shows paths, so that the user
        // can tell which one failed.
        QVERIFY2(E.Message().contains(QDir::toNativeSeparators(FileName)), qPrintable(E.Message()));
    }
}

// Arbitrary bytes are no valid UTF-8, so each byte becomes one character; only the line
// breaks are taken out, and no line holds one.
void TestCategories::randomBytesReadAsLines()
{
    // As large as a list may be: three quarters random, then one long line.
    const qsizetype Tail = qsizetype(MaxCategoryListBytes / 4);
    QByteArray Bytes(qsizetype(MaxCategoryListBytes) - Tail, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator Random(20240517);
    Random.fillRange(reinterpret_cast<quint32 *>(Bytes.data()), Bytes.size() / 4);
    // The tail holds no break, so it joins whatever follows the last random break and makes the
    // last line at least a quarter of the limit long.
    Bytes += QByteArray(Tail, 'x');
    const QString FileName = FDir.filePath(QStringLiteral("random.txt"));
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QCOMPARE(File.write(Bytes), Bytes.size());
    File.close();

    const QStringList Lines = LoadCategories(FileName);
    qsizetype Characters = 0;
    for (const QString &Line : Lines) {
        QVERIFY(!Line.contains(u'\r') && !Line.contains(u'\n'));
        Characters += Line.size();
    }
    // Each byte outside the breaks must come back as exactly one character. CR and LF are
    // subtracted separately, since a CR LF pair takes two bytes out.
    QCOMPARE(Characters, Bytes.size() - Bytes.count('\r') - Bytes.count('\n'));
    QCOMPARE(Lines.last().right(Tail), QString(Tail, u'x'));
}

// The list takes its categories at once: each line's name, key and mark, asked for with the
// category's index and settings key, and the view learns of them in one change.
void TestCategories::listTakesTheLinesInOnePass()
{
    TCategoryList List;
    QSignalSpy Reset(&List, &TCategoryList::modelReset);
    QSignalSpy Inserted(&List, &TCategoryList::rowsInserted);
    QStringList Asked;
    const QStringList Lines{QStringLiteral("Web design=12"), QStringLiteral("без знака"),
                            QStringLiteral("Переводы=16")};
    // The callback's answer becomes the mark. Returning false for index 1 alone leaves the middle
    // line unmarked, so a mark given to the wrong line would show.
    List.Assign(Lines, [&Asked](int Index, const QString &SettingsKey) {
        Asked.append(QString::number(Index) + u' ' + SettingsKey);
        return Index != 1;
    });
    QCOMPARE(Reset.size(), 1);
    QCOMPARE(Inserted.size(), 0);
    QCOMPARE(Asked, QStringList({QStringLiteral("0 category_id_12"),
                                 QStringLiteral("1 category_id_ез знака"),
                                 QStringLiteral("2 category_id_16")}));
    QCOMPARE(List.Count(), 3);
    QCOMPARE(List.Lines(), Lines);
    QCOMPARE(List.Keys(),
             QStringList({QStringLiteral("category_id=12"), QStringLiteral("category_id=ез знака"),
                          QStringLiteral("category_id=16")}));
    QCOMPARE(List.rowCount(), 3);
    QCOMPARE(List.index(0).data().toString(), QStringLiteral("Web design"));
    QCOMPARE(List.index(1).data().toString(), QString());
    QVERIFY(List.IsWatched(0));
    QVERIFY(!List.IsWatched(1));
    QVERIFY(List.AnyWatched());

    List.Clear();
    QCOMPARE(Reset.size(), 2);
    QCOMPARE(List.Count(), 0);
    QVERIFY(!List.AnyWatched());
    // The list is empty by now, so index 0 is out of range; the answer is false and not a read
    // past the end.
    QVERIFY(!List.IsWatched(0));
}

// What a check list view asks of it and tells it.
void TestCategories::listMarksAsACheckList()
{
    TCategoryList List;
    List.Assign({QStringLiteral("Дизайн=7"), QStringLiteral("Переводы=16")},
                [](int, const QString &) { return false; });
    const QModelIndex Second = List.index(1);
    QCOMPARE(List.flags(Second),
             Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    QCOMPARE(Second.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    QVERIFY(List.setData(Second, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(List.IsWatched(1));
    QCOMPARE(Second.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(List.AnyWatched());
    QVERIFY(List.setData(Second, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!List.AnyWatched());

    // Names are not edited, and there is nothing beside the list.
    QVERIFY(!List.setData(Second, QStringLiteral("другое"), Qt::EditRole));
    QCOMPARE(Second.data().toString(), QStringLiteral("Переводы"));
    QVERIFY(!List.index(5).isValid());
    // A row of a flat list has no children. Qt asks this with a valid parent, and any other answer
    // would make the model look like a tree.
    QCOMPARE(List.rowCount(Second), 0);
}

// Each change of a mark is told once, for the marks it changed; a mark set as it is tells
// nothing; all marks at once are one change.
void TestCategories::listTellsEachChangeOfItsMarks()
{
    TCategoryList List;
    QStringList Lines;
    for (int I = 0; I < 10000; ++I) {
        Lines.append(QStringLiteral("Категория %1=%1").arg(I));
    }
    // Even rows start marked and odd ones unmarked, so marking row 3 below is a real change. The
    // spy comes after this call and counts changes of marks alone.
    List.Assign(Lines, [](int Index, const QString &) { return Index % 2 == 0; });
    QSignalSpy Changed(&List, &TCategoryList::dataChanged);

    List.SetWatched(3, true);
    List.SetWatched(3, true);
    List.SetWatched(-1, true);
    List.SetWatched(10000, true);
    // Four calls, one signal: the second repeats a mark already set, and -1 and 10000 lie outside
    // the rows 0 to 9999 and are ignored.
    QCOMPARE(Changed.size(), 1);
    QCOMPARE(Changed.at(0).at(0).toModelIndex().row(), 3);
    QCOMPARE(Changed.at(0).at(1).toModelIndex().row(), 3);

    List.SetAllWatched(false);
    QCOMPARE(Changed.size(), 2);
    QCOMPARE(Changed.at(1).at(0).toModelIndex().row(), 0);
    // One signal spans the rows from first to last, although about half of them were already
    // unmarked.
    QCOMPARE(Changed.at(1).at(1).toModelIndex().row(), 9999);
    QVERIFY(!List.AnyWatched());
    List.SetWatched(9999, true);
    QVERIFY(List.AnyWatched());
    QVERIFY(List.IsWatched(9999));
    QVERIFY(!List.IsWatched(0));
}

QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"
