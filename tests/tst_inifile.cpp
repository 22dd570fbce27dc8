/*
 * Checks how settings in an INI file are read, written and replaced on disk, and how site
 * addresses are built from them. A test puts exact bytes in a file of a temporary folder, acts on
 * that file through TIniFile, and then compares both the values read back and the raw bytes left
 * behind. Reads are tried in two ways: straight from TIniFile, which goes to the disk for each
 * value, and from a TIniSnapshot, which holds one reading. Writes go one at a time or as a
 * TIniWrites batch, and the two must leave the same bytes. Failures are provoked with real
 * obstacles, such as folders, pipes and size limits, and must come out as an EError that names the
 * file.
 */
#include "base/Error.h"
#include "base/SafeFile.h"
#include "settings/IniFile.h"
#include "settings/Site.h"
#include "tests/support/FileWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <memory>

#include <sys/stat.h>

// Qt Test finds the tests through the private slots: a slot named like another with _data added
// fills the table of rows for it, and the test then runs once per row. A new test must be declared
// in this section, or it is not run.
class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each row of each test, but after the _data slot of that test has
    // filled its table. A _data slot therefore cannot use FDir or FFile, and rows that need a path
    // carry a relative one.
    void init();

    void settingsFileName_data();
    void settingsFileName();
    void missingFileReadsDefaults();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void writeChangesOnlyItsLine_data();
    void writeChangesOnlyItsLine();
    void writtenValuesReadBack();
    void writtenStringsReadBack_data();
    void writtenStringsReadBack();
    void writeReplacesTheWholeFile();
    void everyReadSeesTheFileAsItIsNow();
    void oneReadingServesManyKeys();
    void readingHoldsTheFileAsItWas();
    void failedWriteNamesTheFile_data();
    void failedWriteNamesTheFile();
    void garbageReadsAndSurvivesWrites();
    void specialFileReadsAsMissing_data();
    void specialFileReadsAsMissing();
    void writeKeepsTheFileReadable_data();
    void writeKeepsTheFileReadable();
    void firstWriteStartsFromTheDefaults_data();
    void firstWriteStartsFromTheDefaults();
    void batchWritesAsEachWriteAlone_data();
    void batchWritesAsEachWriteAlone();
    void batchIsOneReplacement();
    void failedBatchLeavesEveryOldValue();
    void utf16FilesReadAndBecomeUtf8_data();
    void utf16FilesReadAndBecomeUtf8();
    void brokenUtf16IsLeftAsItIs_data();
    void brokenUtf16IsLeftAsItIs();

    void siteAddress_data();
    void siteAddress();
    void addressesOfSite_data();
    void addressesOfSite();

private:
    // Truncates and rewrites FFile in place, unlike a write through TIniFile, which puts a new
    // file under the name. Calling it again in a test stands for a change made to the file from
    // outside.
    QString Put(const QByteArray &Bytes);
    static QByteArray Contents(const QString &FileName);

    // Owns the folder in which the running row works. Replacing the pointer destroys the previous
    // folder object, which deletes its folder with whatever the last row left there.
    std::unique_ptr<QTemporaryDir> FDir;
    // Full path of the settings file inside FDir. init() sets the name without creating the file,
    // so a test that never calls Put() starts with no settings file.
    QString FFile;
};

void TestIniFile::init()
{
    // A new folder per row keeps rows apart: a file, pipe or folder left at FFile by one row would
    // otherwise change what the next one reads.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FFile = FDir->filePath(QStringLiteral("notifier.INI"));
}

// Writes Bytes as the settings file of the test and returns its name.
QString TestIniFile::Put(const QByteArray &Bytes)
{
    QFile File(FFile);
    // qFatal rather than QVERIFY, because QVERIFY returns without a value on failure and this
    // method returns a string. Ending the program also keeps a test from going on with a
    // half-written file.
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(FFile));
    // File is closed and flushed as it goes out of scope here, so the bytes are on hand for
    // whoever opens the returned name next.
    return FFile;
}

// Gives the raw bytes with no text conversion, so that comparisons see line breaks, byte-order
// marks and invalid characters exactly as they are in the file.
QByteArray TestIniFile::Contents(const QString &FileName)
{
    QFile File(FileName);
    // A marker instead of an empty array, so that a file that is gone or cannot be opened does not
    // compare equal to one that is there and empty.
    if (!File.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return File.readAll();
}

void TestIniFile::settingsFileName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "/opt/tn/notifier.exe"
                                        << "/opt/tn/notifier.INI";
    QTest::newRow("no extension") << "/opt/tn/tarvolink-notify"
                                  << "/opt/tn/tarvolink-notify.INI";
    // The search for the extension must stop at the last slash. Taken over the whole path, the
    // last dot is the one in "tn.1", and the result would be "/opt/tn.INI".
    QTest::newRow("dot in a folder name") << "/opt/tn.1/notify"
                                          << "/opt/tn.1/notify.INI";
    QTest::newRow("only the last extension") << "/opt/tn/notify.bin.exe"
                                             << "/opt/tn/notify.bin.INI";
    // A leading dot starts the name and not an extension, so ".notify" gains ".INI". Treating
    // "notify" as an extension would leave just "/opt/tn/.INI".
    QTest::newRow("hidden file") << "/opt/tn/.notify"
                                 << "/opt/tn/.notify.INI";
    QTest::newRow("blanks") << "/home/u/My Apps/notify.run"
                            << "/home/u/My Apps/notify.INI";
}

void TestIniFile::settingsFileName()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(SettingsFileName(program), expected);
}

void TestIniFile::missingFileReadsDefaults()
{
    const TIniFile Ini(FFile);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
    // Asked with both defaults, so that a fixed answer of true or false for a missing value cannot
    // pass.
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), true), true);
    // Reading must not create the file as a side effect: a file that exists is taken as the user's
    // own settings, and the defaults file would no longer be consulted.
    QVERIFY(!QFile::exists(FFile));
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Main]\nSite=http://a\n") << "Main"
                           << "Site"
                           << "http://a";
    QTest::newRow("names ignore case") << QByteArray("[mAiN]\nsItE=x\n") << "MAIN"
                                       << "site"
                                       << "x";
    // Upper and lower case must be matched beyond ASCII: "Раздел" is found as "РАЗДЕЛ" and "Ключ"
    // as "ключ".
    QTest::newRow("Cyrillic names ignore case")
        << QString("[Раздел]\nКлюч=v\n").toUtf8() << "РАЗДЕЛ"
        << "ключ"
        << "v";
    // Blanks and tabs go from both ends of the section name, the key and the value, but the blank
    // inside "x y" stays.
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Main ]  \n \t Site  =  x y \t\n") << "Main"
        << "Site"
        << "x y";
    // Only the blanks outside the quotes are trimmed. The quotes are then taken off and what is
    // between them is kept whole, which is how a value can begin or end with a blank.
    QTest::newRow("double quotes dropped") << QByteArray("[Main]\nSite=\" x \"\n") << "Main"
                                           << "Site"
                                           << " x ";
    QTest::newRow("single quotes dropped") << QByteArray("[Main]\nSite='x'\n") << "Main"
                                           << "Site"
                                           << "x";
    // Quotes are dropped just as a matching pair, so a double quote at the start and a single one
    // at the end both belong to the value.
    QTest::newRow("unmatched quotes kept") << QByteArray("[Main]\nSite=\"x'\n") << "Main"
                                           << "Site"
                                           << "\"x'";
    // One character cannot be both the opening and the closing quote. Dropping it as a pair would
    // have to remove two characters from a value of one.
    QTest::newRow("lone quote kept") << QByteArray("[Main]\nSite=\"\n") << "Main"
                                     << "Site"
                                     << "\"";
    QTest::newRow("equals sign in the value") << QByteArray("[Main]\nSite=a=b\n") << "Main"
                                              << "Site"
                                              << "a=b";
    // A key that is present with nothing after the equals sign gives an empty string and not the
    // default. "<default>" as the default makes the two distinguishable.
    QTest::newRow("empty value is a value") << QByteArray("[Main]\nSite=\n") << "Main"
                                            << "Site"
                                            << "";
    QTest::newRow("key of another section") << QByteArray("[Other]\nSite=x\n[Main]\n") << "Main"
                                            << "Site"
                                            << "<default>";
    QTest::newRow("key before any section") << QByteArray("Site=x\n[Main]\n") << "Main"
                                            << "Site"
                                            << "<default>";
    // The first match wins, in any letter case. Writing follows the same rule and changes the
    // first of two equal keys, so a written value is the one read next.
    QTest::newRow("first of two keys") << QByteArray("[Main]\nSite=1\nsite=2\n") << "Main"
                                       << "Site"
                                       << "1";
    // The search does not end with the first section of the name: [Main] has no Site, [Other] is
    // passed over, and the later [main] supplies "2".
    QTest::newRow("section given twice")
        << QByteArray("[Main]\nTop=1\n[Other]\nSite=o\n[main]\nSite=2\n") << "Main"
        << "Site"
        << "2";
    QTest::newRow("line without equals sign") << QByteArray("[Main]\nSite\n") << "Main"
                                              << "Site"
                                              << "<default>";
    QTest::newRow("comment") << QByteArray("[Main]\n;Site=x\n") << "Main"
                             << "Site"
                             << "<default>";
    // A header that is not closed opens no section, so the Site line below it belongs to none and
    // is not found under Main.
    QTest::newRow("header without closing bracket") << QByteArray("[Main\nSite=x\n") << "Main"
                                                    << "Site"
                                                    << "<default>";
    QTest::newRow("CR LF breaks") << QByteArray("[Main]\r\nSite=x\r\n") << "Main"
                                  << "Site"
                                  << "x";
    QTest::newRow("CR breaks") << QByteArray("[Main]\rTop=1\rSite=x\r") << "Main"
                               << "Site"
                               << "x";
    QTest::newRow("no break at the end") << QByteArray("[Main]\nSite=x") << "Main"
                                         << "Site"
                                         << "x";
    // The three bytes of the mark stand before the bracket. Unless they are skipped, the first
    // line is no header and the whole section is lost.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Main]\nSite=x\n") << "Main"
                                     << "Site"
                                     << "x";
    QTest::newRow("UTF-8 value") << QString("[Main]\nSite=Проект\n").toUtf8() << "Main"
                                 << "Site"
                                 << "Проект";
    // CF starts a two-byte character in UTF-8, but F0 cannot continue one, so the bytes are not
    // valid UTF-8. They are then taken as windows-1251, where CF F0 EE is "Про".
    QTest::newRow("windows-1251 value") << QByteArray("[Main]\nSite=\xCF\xF0\xEE\n") << "Main"
                                        << "Site"
                                        << "Про";
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const TIniFile Ini(Put(file));
    // The same question goes to the file and to a snapshot of it, since the two ways of reading
    // must agree on each row.
    QCOMPARE(Ini.ReadString(section, key, QStringLiteral("<default>")), expected);
    QCOMPARE(Ini.Read().ReadString(section, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // A number that no row has as its proper value, so that a rejected text cannot be mistaken for
    // a parsed one. It must equal the default passed in readInteger().
    const int Default = -777;

    QTest::newRow("decimal") << QByteArray("15") << 15;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("negative") << QByteArray("-12") << -12;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("blanks around") << QByteArray("  42  ") << 42;
    QTest::newRow("largest int") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("smallest int") << QByteArray("-2147483648") << INT_MIN;
    // One above the largest int must give the default and not wrap around to a negative number.
    QTest::newRow("above int") << QByteArray("2147483648") << Default;
    QTest::newRow("below int") << QByteArray("-2147483649") << Default;
    // Far more digits than any integer type holds: the parser must notice the overflow however
    // long the text is.
    QTest::newRow("far too long") << QByteArray(5000, '9') << Default;
    QTest::newRow("dollar hex") << QByteArray("$1F") << 31;
    QTest::newRow("0x hex") << QByteArray("0x1f") << 31;
    QTest::newRow("0X hex") << QByteArray("0X1F") << 31;
    // Hex is read as a pattern of 32 bits, so $FFFFFFFF, which is 4294967295 as an unsigned
    // number, becomes -1. The decimal 2147483648 is smaller and yet refused, because decimal text
    // must fit a signed int.
    QTest::newRow("hex of 32 bits") << QByteArray("$FFFFFFFF") << -1;
    // The ninth hex digit needs a 33rd bit, so the value is refused rather than cut to its low 32
    // bits, which would give 0.
    QTest::newRow("hex above 32 bits") << QByteArray("$100000000") << Default;
    QTest::newRow("hex prefix alone") << QByteArray("0x") << Default;
    QTest::newRow("dollar alone") << QByteArray("$") << Default;
    QTest::newRow("bad hex digit") << QByteArray("$1G") << Default;
    QTest::newRow("hex without prefix") << QByteArray("1F") << Default;
    QTest::newRow("sign before hex") << QByteArray("-$10") << Default;
    QTest::newRow("sign alone") << QByteArray("-") << Default;
    QTest::newRow("empty") << QByteArray("") << Default;
    QTest::newRow("word") << QByteArray("abc") << Default;
    QTest::newRow("trailing letters") << QByteArray("12abc") << Default;
    QTest::newRow("fraction") << QByteArray("1.5") << Default;
    QTest::newRow("blank inside") << QByteArray("1 2") << Default;
    // The quotes are taken off as for a string before the number is parsed.
    QTest::newRow("quoted number") << QByteArray("\"5\"") << 5;
    // The character is a digit in Unicode, but just 0 to 9 count as decimal digits here.
    QTest::newRow("Arabic-Indic digits") << QString("٥").toUtf8() << Default;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const TIniFile Ini(Put("[Options]\nRefresh=" + value + "\n"));
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), -777), expected);
    QCOMPARE(Ini.Read().ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), -777),
             expected);
}

// A boolean is read as a number: zero in any accepted spelling is false, another number is true,
// and text that is not a number gives the fallback.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");

    // The fallback is the opposite of the expected value in the numeric rows, so returning it
    // without looking at the file would fail.
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("other non-zero") << QByteArray("2") << false << true;
    QTest::newRow("negative") << QByteArray("-1") << false << true;
    QTest::newRow("hex zero") << QByteArray("$0") << true << false;
    QTest::newRow("hex non-zero") << QByteArray("0x10") << false << true;
    QTest::newRow("word, default true") << QByteArray("true") << true << true;
    // The word is not understood as true: with the row above it, it shows that the answer simply
    // follows the fallback.
    QTest::newRow("word, default false") << QByteArray("true") << false << false;
    QTest::newRow("empty, default true") << QByteArray("") << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    const TIniFile Ini(Put("[Main]\nStayOnTop=" + value + "\n"));
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), fallback), expected);
    QCOMPARE(Ini.Read().ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), fallback),
             expected);
}

void TestIniFile::writeChangesOnlyItsLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A hand-edited file from Windows: CR LF breaks, windows-1251 comments, blank lines,
    // keys the program does not know.
    QFile Fixture(QStringLiteral(TN_FIXTURES "/settings_preserve.ini"));
    QVERIFY(Fixture.open(QIODevice::ReadOnly));
    const QByteArray Edited = Fixture.readAll();
    // Works on a copy, so Edited stays as read for the other rows. The expected bytes differ from
    // the fixture just where From is replaced. If From were not in the fixture, the expectation
    // would equal the unedited file and a row that writes a new value would fail.
    const auto With = [&Edited](const QByteArray &From, const QByteArray &To) {
        QByteArray Bytes = Edited;
        return Bytes.replace(From, To);
    };

    // Looked up as "refresh" in "OPTIONS", yet the line keeps the spelling "Refresh" from the
    // file.
    QTest::newRow("value replaced, key spelt as in the file")
        << Edited << "OPTIONS"
        << "refresh"
        << "9" << With("\r\nRefresh=5\r\n", "\r\nRefresh=9\r\n");
    // The whole line is written anew as key, equals sign and value, so the blanks around the sign
    // go.
    QTest::newRow("value with blanks around replaced")
        << Edited << "Main"
        << "StayOnTop"
        << "1" << With("StayOnTop = 0", "StayOnTop=1");
    // The new line takes the CR LF of the file. A plain LF here would leave two kinds of line
    // break in it.
    QTest::newRow("key added at the end of its section")
        << Edited << "Main"
        << "Site"
        << "http://h" << With("keep me\r\n", "keep me\r\nSite=http://h\r\n");
    QTest::newRow("key added behind a comment")
        << Edited << "Options"
        << "category_id_3"
        << "1" << With("category_id_7=0\r\n", "category_id_7=0\r\ncategory_id_3=1\r\n");
    // A new section is set off by a blank line and goes behind everything that was there.
    QTest::newRow("section added at the end") << Edited << "New"
                                              << "K"
                                              << "v" << Edited + "\r\n[New]\r\nK=v\r\n";
    QTest::newRow("value written as UTF-8")
        << Edited << "Extra"
        << "X"
        << "Слева" << With("X=1", "X=" + QString("Слева").toUtf8());

    QTest::newRow("new file") << QByteArray() << "S"
                              << "K"
                              << "v" << QByteArray("[S]\nK=v\n");
    // The file already ends in a blank line, so no other is put before the new section.
    QTest::newRow("blank file") << QByteArray("\n\n") << "S"
                                << "K"
                                << "v" << QByteArray("\n\n[S]\nK=v\n");
    QTest::newRow("key added after a last line without break")
        << QByteArray("[S]\nA=1") << "S"
        << "K"
        << "v" << QByteArray("[S]\nA=1\nK=v\n");
    // Two breaks are added before the header: the first ends the line "A=1", the second makes the
    // blank line that separates the sections.
    QTest::newRow("section added after a last line without break")
        << QByteArray("[T]\nA=1") << "S"
        << "K"
        << "v" << QByteArray("[T]\nA=1\n\n[S]\nK=v\n");
    QTest::newRow("CR breaks kept") << QByteArray("[S]\rA=1\r") << "S"
                                    << "K"
                                    << "v" << QByteArray("[S]\rA=1\rK=v\r");
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[S]\nK=1\n") << "S"
                                          << "K"
                                          << "v" << QByteArray("\xEF\xBB\xBF[S]\nK=v\n");
    // The key goes straight below the header, or in general below the last line of the section
    // that is not blank, so the blank lines still separate it from the next section.
    QTest::newRow("key added to an empty section before blank lines")
        << QByteArray("[S]\n\n\n[T]\nA=1\n") << "S"
        << "K"
        << "v" << QByteArray("[S]\nK=v\n\n\n[T]\nA=1\n");
    // The key is looked for in each section of the name before one is added. Adding K to the first
    // [S] would leave two values for it.
    QTest::newRow("key of a repeated section changed where it is")
        << QByteArray("[S]\nA=1\n[T]\n[s]\nK=1\n") << "S"
        << "K"
        << "v" << QByteArray("[S]\nA=1\n[T]\n[s]\nK=v\n");
    // With K in neither section, the first one receives it, since that is where a read looks
    // first.
    QTest::newRow("key added to the first of repeated sections")
        << QByteArray("[S]\nA=1\n[T]\n[S]\nB=1\n") << "S"
        << "K"
        << "v" << QByteArray("[S]\nA=1\nK=v\n[T]\n[S]\nB=1\n");
    QTest::newRow("only the first of two keys changed") << QByteArray("[S]\nK=1\nK=2\n") << "S"
                                                        << "K"
                                                        << "v" << QByteArray("[S]\nK=v\nK=2\n");
}

void TestIniFile::writeChangesOnlyItsLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // Empty bytes mean that no file is made at all, so the "new file" row starts from a missing
    // file and not from one of zero length.
    if (!before.isEmpty())
        Put(before);
    TIniFile Ini(FFile);
    Ini.WriteString(section, key, value);
    QCOMPARE(Contents(FFile), after);
    // The value is read back through the object that wrote it, which must find the replaced file
    // and not an earlier state.
    QCOMPARE(Ini.ReadString(section, key, QString()), value);
}

void TestIniFile::writtenValuesReadBack()
{
    TIniFile Ini(FFile);
    Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 15);
    Ini.WriteBool(QStringLiteral("Options"), QStringLiteral("category_id_12"), true);
    Ini.WriteBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), false);
    Ini.WriteBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), true);
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), -20);
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Left"), INT_MIN);
    // The second write of Top replaces -20 on its own line, so in the expected text Top still
    // stands before Left, which was added after it.
    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 738);

    QCOMPARE(Contents(FFile), QByteArray("[Options]\n"
                                         "Refresh=15\n"
                                         "category_id_12=1\n"
                                         "category_id_7=0\n"
                                         "\n"
                                         "[Main]\n"
                                         "StayOnTop=1\n"
                                         "Top=738\n"
                                         "Left=-2147483648\n"));
    // A separate object has nothing to go by but the file. The defaults passed below differ from
    // the written values, so a setting that was not stored cannot pass.
    const TIniFile Again(FFile);
    QCOMPARE(Again.ReadInteger(QStringLiteral("options"), QStringLiteral("refresh"), 1), 15);
    QCOMPARE(Again.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_12"), false),
             true);
    QCOMPARE(Again.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_7"), true),
             false);
    QCOMPARE(Again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0), 738);
    QCOMPARE(Again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), INT_MIN);
}

// The new contents go to a new file that takes the old one's name: whoever had the old file
// open still sees it whole, and no temporary file stays behind.
// Whatever a string holds, the next read gives it back, and a line break cannot start a line
// of its own in the file.
void TestIniFile::writtenStringsReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << "битрикс, лендинг"
                           << "битрикс, лендинг" << QByteArray("Include=битрикс, лендинг");
    QTest::newRow("empty") << ""
                           << "" << QByteArray("Include=");
    // A blank at either end would be trimmed by the next read, so the value is put in double
    // quotes, which that read takes off again.
    QTest::newRow("blanks around") << " сайт, "
                                   << " сайт, " << QByteArray("Include=\" сайт, \"");
    QTest::newRow("a tab at the end") << "x\t"
                                      << "x\t" << QByteArray("Include=\"x\t\"");
    // A value that already has a pair of quotes around it gets another. Reading drops one pair, so
    // the file holds two for one to come back.
    QTest::newRow("double quotes around")
        << "\"под ключ\""
        << "\"под ключ\"" << QByteArray("Include=\"\"под ключ\"\"");
    // Single quotes are also dropped on reading, so this value needs the outer double quotes for
    // its own to survive.
    QTest::newRow("single quotes around") << "'a'"
                                          << "'a'" << QByteArray("Include=\"'a'\"");
    QTest::newRow("a quote inside") << "a \"b\" c"
                                    << "a \"b\" c" << QByteArray("Include=a \"b\" c");
    // No quotes are added, because a read leaves a lone quote as it is.
    QTest::newRow("one quote") << "\""
                               << "\"" << QByteArray("Include=\"");
    // Each break becomes one blank, with CR LF counted as a single break: "a\r\nb" turns into "a
    // b" with one blank and not two.
    QTest::newRow("line breaks") << "a\r\nb\nc\rd"
                                 << "a b c d" << QByteArray("Include=a b c d");
    // Were the breaks kept, the text after them would be read as a [Main] header with a Site of
    // its own. On one line it is just part of the value.
    QTest::newRow("a section planted")
        << "x\n[Main]\nSite=http://elsewhere"
        << "x [Main] Site=http://elsewhere" << QByteArray("Include=x [Main] Site=http://elsewhere");
}

void TestIniFile::writtenStringsReadBack()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    QFETCH(QByteArray, line);
    Put("[Main]\nSite=http://x\n");
    TIniFile Ini(FFile);
    Ini.WriteString(QStringLiteral("Filter"), QStringLiteral("Include"), value);

    QCOMPARE(
        Ini.ReadString(QStringLiteral("Filter"), QStringLiteral("Include"), QStringLiteral("-")),
        readBack);
    // The Site that was there before must be untouched by the value written to another section.
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QString()),
             QStringLiteral("http://x"));
    QCOMPARE(Contents(FFile), "[Main]\nSite=http://x\n\n[Filter]\n" + line + "\n");
}

// Reader opens the old file before the write and reads nothing until after it. If the write
// changed the file in place, Reader would find the new bytes or a part of them. With a new file
// moved over the name, its handle still leads to the old one.
void TestIniFile::writeReplacesTheWholeFile()
{
    const QByteArray Old = "[Options]\nRefresh=5\n; " + QByteArray(100000, 'c') + "\n";
    Put(Old);
    QFile Reader(FFile);
    QVERIFY(Reader.open(QIODevice::ReadOnly));

    TIniFile Ini(FFile);
    Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 6);

    QCOMPARE(Reader.readAll(), Old);
    QByteArray New = Old;
    QCOMPARE(Contents(FFile), New.replace("Refresh=5", "Refresh=6"));
    // Hidden entries are listed as well, so a temporary file whose name starts with a dot would be
    // seen.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notifier.INI")});
}

// Reader is made once and must follow three kinds of change: a rewrite in place, a replacement
// through another TIniFile, and removal. A value or an open handle kept from the first read would
// give 5 or a stale answer at one of these steps.
void TestIniFile::everyReadSeesTheFileAsItIsNow()
{
    const TIniFile Reader(Put("[Options]\nRefresh=5\n"));
    QCOMPARE(Reader.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);

    Put("[Options]\nRefresh=8\n");
    QCOMPARE(Reader.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 8);

    TIniFile Writer(FFile);
    Writer.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
    QCOMPARE(Reader.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 9);

    QVERIFY(QFile::remove(FFile));
    QCOMPARE(Reader.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);
}

void TestIniFile::failedWriteNamesTheFile_data()
{
    // Relative, because the temporary folder for a row does not exist yet while the table is
    // filled.
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("makeFolder");
    // The reason the system gives; empty for any.
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder is a regular file")
        << "blocker/notifier.INI" << false << SystemErrorText(ENOTDIR);
    // The missing folder "user" would have to be made below a regular file, so the failure comes
    // while folders are created and must carry the same reason as the row above.
    QTest::newRow("folder below a regular file")
        << "blocker/user/notifier.INI" << false << SystemErrorText(ENOTDIR);
    QTest::newRow("settings path is a folder") << "notifier.INI" << true << QString();
}

void TestIniFile::failedWriteNamesTheFile()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, makeFolder);
    QFETCH(QString, reason);
    {
        // An empty regular file at the place where the first two rows need a folder. The inner
        // block closes it before the write is tried.
        QFile Blocker(FDir->filePath(QStringLiteral("blocker")));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
    }
    const QString FileName = FDir->filePath(relativePath);
    if (makeFolder)
        QVERIFY(QDir().mkpath(FileName));

    TIniFile Ini(FileName);
    try {
        Ini.WriteBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), true);
        // Reached just when no error was thrown. It records the failure and leaves the test.
        QFAIL("the write did not fail");
    } catch (const EError &E) {
        const QString Prefix = QStringLiteral("Не удалось записать файл настроек %1: ")
                                   .arg(QDir::toNativeSeparators(FileName));
        QVERIFY2(E.Message().startsWith(Prefix), qPrintable(E.Message()));
        const QString Reason = E.Message().mid(Prefix.size());
        // An empty reason in the table means that the text may differ, but there must still be
        // some text after the prefix.
        QVERIFY2(reason.isEmpty() ? !Reason.isEmpty() : Reason == reason, qPrintable(Reason));
    }
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
    // The failed write must leave the path as it was: still a folder in the last row, still absent
    // in the others.
    QCOMPARE(QFileInfo(FileName).isDir(), makeFolder);
}

// NUL bytes, invalid UTF-8 and lines of hundreds of kilobytes: what can be read is read, the rest
// gives the default, and a write leaves every other byte as it was.
void TestIniFile::garbageReadsAndSurvivesWrites()
{
    QByteArray Garbage;
    // The length is given because the QByteArray constructor would otherwise stop at the first
    // NUL. The NUL in front also keeps FF FE from being the first two bytes, where they would mark
    // the file as UTF-16.
    Garbage += QByteArray("\x00\xFF\xFE[\x00]\n", 7);
    Garbage += "[Options]\n";
    // The literal is split so that the 2 is not taken as one more digit of the hex escape. The
    // value is "1", a NUL and "2", which is not a number, so Refresh reads as its default.
    Garbage += QByteArray("Refresh=1\x00"
                          "2\n",
                          12);
    Garbage += QByteArray("Ref\x00resh=3\n", 11);
    Garbage += "\xC0\xAF=\xFF\n";
    // Lines of a quarter of the largest file that is read.
    const qsizetype Quarter = qsizetype(MaxSettingsFileBytes / 4);
    // This line and the one of NUL and FF bytes below take three quarters of the limit together,
    // which leaves room for the short lines while the file stays small enough to be read.
    Garbage += "Long=" + QByteArray(Quarter, 'x') + "\n";
    Garbage += "category_id_5=\xFF\xFF\n";
    // The NUL inside the name makes this a section other than Main, so StayOnTop below it must not
    // be found there.
    Garbage += QByteArray("[Ma\x00in]\nStayOnTop=1\n", 20);
    Garbage += "[Main]\nTop=\xD0\n";
    Garbage += QByteArray(Quarter, '\0') + QByteArray(Quarter, '\xFF') + "\n";
    // Stands after the longest line on purpose: it is read as 42 just if that line neither ended
    // the reading nor closed the section.
    Garbage += "Left=42\n";
    Put(Garbage);

    TIniFile Ini(FFile);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 60), 60);
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("Long"), QString()).size(),
             Quarter);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_5"), false),
             false);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 400), 400);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 42);

    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 7);
    // The whole file is compared, so a write that decoded the invalid bytes and encoded them again
    // would show up.
    QByteArray Expected = Garbage;
    QCOMPARE(Contents(FFile), Expected.replace("Top=\xD0\n", "Top=7\n"));
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 400), 7);
}

// A reading opens the file once and finds each of many keys in it without reading it again;
// each read of the file on its own opens it anew.
void TestIniFile::oneReadingServesManyKeys()
{
    QByteArray File = "[Options]\n";
    // Odd numbers are stored as 1 and even ones as 0, so a lookup that lands on a neighbouring key
    // gives the wrong answer.
    for (int I = 0; I < 1000; ++I) {
        File += "category_id_" + QByteArray::number(I) + '=' + QByteArray::number(I % 2) + '\n';
    }
    const TIniFile Ini(Put(File));
    // Made after Put(), so that writing the file is not among the openings counted.
    TOpenings Opened(FFile);
    QVERIFY(Opened.IsValid());

    const TIniSnapshot Reading = Ini.Read();
    // Take() gives the openings since the last call, which the numbers in this test rely on: 1 for
    // the reading, 0 for the 1001 lookups in it, then 2 for two direct reads.
    QCOMPARE(Opened.Take(), 1);
    for (int I = 0; I < 1000; ++I) {
        // The keys are asked for in other letter cases than the file has, and the default is the
        // opposite of the stored value, so each of the 1000 keys must really be found.
        QCOMPARE(Reading.ReadBool(QStringLiteral("options"),
                                  QStringLiteral("CATEGORY_ID_%1").arg(I), I % 2 == 0),
                 I % 2 == 1);
    }
    QCOMPARE(Reading.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 3), 3);
    QCOMPARE(Opened.Take(), 0);

    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_1"), false), true);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_2"), true), false);
    QCOMPARE(Opened.Take(), 2);
}

// A reading keeps the values of the moment it was made, whatever happens to the file later; an
// empty reading gives every default, and a reading of a file that does not exist yet is the
// distributor's defaults.
void TestIniFile::readingHoldsTheFileAsItWas()
{
    const TIniFile Ini(Put("[Options]\nRefresh=5\n"));
    const TIniSnapshot Before = Ini.Read();
    Put("[Options]\nRefresh=8\n");
    QCOMPARE(Before.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);
    QCOMPARE(Ini.Read().ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 8);
    QVERIFY(QFile::remove(FFile));
    // The snapshot still gives 5 with the file gone, so it cannot go back to the disk, while a new
    // reading of the same TIniFile gives the default.
    QCOMPARE(Before.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);
    QCOMPARE(Ini.Read().ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);

    const TIniSnapshot Empty;
    QCOMPARE(Empty.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(Empty.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), true), true);

    const QString Defaults = FDir->filePath(QStringLiteral("defaults.INI"));
    {
        QFile File(Defaults);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write("[Main]\nStayOnTop=1\n");
    }
    // FFile was removed above, so the reading comes from the defaults file. Once Put() makes FFile
    // again, its 0 wins over the 1 there.
    const TIniFile WithDefaults(FFile, Defaults);
    QCOMPARE(
        WithDefaults.Read().ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false),
        true);
    Put("[Main]\nStayOnTop=0\n");
    QCOMPARE(
        WithDefaults.Read().ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), true),
        false);
}

void TestIniFile::specialFileReadsAsMissing_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a link to a device") << "device";
    QTest::newRow("a folder") << "folder";
}

// Whatever is in the settings file's place but a regular file is neither waited on nor read:
// every value reads as its default, with the distributor's defaults too, and a write fails
// naming the file and leaves the thing in its place as it was.
void TestIniFile::specialFileReadsAsMissing()
{
    QFETCH(QString, Kind);
    const QString Defaults = FDir->filePath(QStringLiteral("defaults.INI"));
    {
        QFile File(Defaults);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write("[Main]\nStayOnTop=1\n");
    }
    if (Kind == QStringLiteral("pipe")) {
        // Opening a pipe for reading waits until somebody opens it for writing. Nobody does here,
        // so a plain open would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(FFile).constData(), 0600) == 0);
    } else if (Kind == QStringLiteral("device")) {
        // The link leads to a device that gives zero bytes without end, so reading until the end
        // of the file would never finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), FFile));
    } else {
        QVERIFY(QDir().mkpath(FFile));
    }
    const QFileInfo Before(FFile);

    for (const QString &DefaultsFile : {QString(), Defaults}) {
        TIniFile Ini(FFile, DefaultsFile);
        // The defaults file says 1, and the answer must still be false: the defaults serve when
        // nothing is at the path, not when something unreadable is.
        QCOMPARE(Ini.ReadBool(QStringLiteral("Main"), QStringLiteral("StayOnTop"), false), false);
        QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 1);
        try {
            Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 5);
            QFAIL("the write did not fail");
        } catch (const EError &E) {
            QVERIFY2(E.Message().startsWith(QStringLiteral("Не удалось записать файл настроек")),
                     qPrintable(E.Message()));
            QVERIFY2(E.Message().contains(QDir::toNativeSeparators(FFile)),
                     qPrintable(E.Message()));
        }
    }
    const QFileInfo After(FFile);
    QCOMPARE(After.isDir(), Before.isDir());
    QCOMPARE(After.isSymLink(), Before.isSymLink());
    QCOMPARE(After.isFile(), false);
}

void TestIniFile::writeKeepsTheFileReadable_data()
{
    QTest::addColumn<QString>("Value");
    QTest::addColumn<bool>("Written");
    // The file is 8 bytes short of the limit, its "Refresh" value 2 characters long.
    QTest::newRow("a value as long as the old one") << "15" << true;
    QTest::newRow("one that fills the file to the limit") << "1234567890" << true;
    QTest::newRow("one that would make it a byte larger") << "12345678901" << false;
}

// A write that would make the file larger than is read fails and leaves it as it was: the
// next start would otherwise find no setting at all.
void TestIniFile::writeKeepsTheFileReadable()
{
    QFETCH(QString, Value);
    QFETCH(bool, Written);
    const QByteArray Head = "[Options]\nRefresh=10\n; ";
    // The filler is a comment line that brings the file to 8 bytes below the limit: the 8, the
    // length of Head and the closing break are taken off the limit, and Head and the break are
    // then added back. Replacing the 2 characters of "10" by 10 reaches the limit exactly, and 11
    // pass it by one byte.
    const QByteArray Old =
        Head + QByteArray(qsizetype(MaxSettingsFileBytes) - 8 - Head.size() - 1, 'x') + "\n";
    Put(Old);
    TIniFile Ini(FFile);
    try {
        Ini.WriteString(QStringLiteral("Options"), QStringLiteral("Refresh"), Value);
        QVERIFY(Written);
    } catch (const EError &E) {
        QVERIFY(!Written);
        QCOMPARE(E.Message(),
                 QStringLiteral("Не удалось записать файл настроек %1: файл настроек стал бы "
                                "больше 1 МиБ")
                     .arg(QDir::toNativeSeparators(FFile)));
    }
    // Shows that the limit itself is still allowed: a file of exactly that size is read. An
    // unreadable one would give the empty default here.
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("Refresh"), QString()),
             Written ? Value : QStringLiteral("10"));
    if (!Written)
        QCOMPARE(Contents(FFile), Old);
}

void TestIniFile::firstWriteStartsFromTheDefaults_data()
{
    QTest::addColumn<QString>("defaults"); // "file", "missing" or "folder"
    QTest::addColumn<QString>("readBefore");
    QTest::addColumn<QByteArray>("written");
    // The copied text comes first and the new key is added to its [Main], as in any other write.
    QTest::newRow("defaults copied") << "file"
                                     << "http://d" << QByteArray("[Main]\nSite=http://d\nTop=5\n");
    QTest::newRow("no defaults file") << "missing"
                                      << "-" << QByteArray("[Main]\nTop=5\n");
    // A folder stands in the place of the defaults file. It counts as no defaults, and the write
    // still goes through.
    QTest::newRow("unreadable defaults read as none") << "folder"
                                                      << "-" << QByteArray("[Main]\nTop=5\n");
}

void TestIniFile::firstWriteStartsFromTheDefaults()
{
    QFETCH(QString, defaults);
    QFETCH(QString, readBefore);
    QFETCH(QByteArray, written);

    const QString Defaults = FDir->filePath(QStringLiteral("defaults.INI"));
    if (defaults == QStringLiteral("file")) {
        QFile File(Defaults);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write("[Main]\nSite=http://d\n");
    } else if (defaults == QStringLiteral("folder")) {
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("defaults.INI")));
    }
    // Neither "user" nor "settings" exists, so the first write has to make both folders.
    const QString FileName = FDir->filePath(QStringLiteral("user/settings/notifier.INI"));
    TIniFile Ini(FileName, Defaults);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), QStringLiteral("-")),
             readBefore);
    // Reading a default must not copy the defaults file. That is left to the first write.
    QVERIFY(!QFileInfo::exists(FileName));

    Ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 5);
    QCOMPARE(Contents(FileName), written);
}

namespace {

// Section, key and value of each write, in order.
using TWriteList = QList<QStringList>;

// Collects the writes in order without touching a file. Each entry must hold three strings, as
// at() does not allow an index beyond the end.
TIniWrites Batch(const TWriteList &List)
{
    TIniWrites Writes;
    for (const QStringList &Write : List)
        Writes.WriteString(Write.at(0), Write.at(1), Write.at(2));
    return Writes;
}

// A made-up settings file and writes to it, from a small stock of names in several letter
// cases, so that keys and sections are found, missed, repeated and added. The file keeps to
// one kind of line break, as files do: a write adds lines with the file's first break, and a
// lone CR before an added LF would read as one break afterwards.
std::pair<QByteArray, TWriteList> RandomCase(QRandomGenerator &Random)
{
    const QList<QByteArray> Sections = {"Options", "options", "Main", "Filter", "", "X y"};
    const QList<QByteArray> Keys = {"Refresh", "refresh", "Top", "category_id_5", "A", "a b"};
    // Draws from the shared generator, so each call moves the sequence on. The list must not be
    // empty, since there would be no element to return.
    const auto Pick = [&Random](const auto &List) { return List.at(Random.bounded(List.size())); };
    const QByteArray Break = Pick(QList<QByteArray>{"\n", "\r\n", "\r"});
    QByteArray File;
    // From 0 to 11 lines, so an empty file is among the cases.
    for (int Line = Random.bounded(12); Line > 0; --Line) {
        // Of five equal chances, one gives a header, one a comment and one a blank line. The
        // remaining two give a key, which makes keys the most frequent lines.
        switch (Random.bounded(5)) {
        case 0:
            File += '[' + Pick(Sections) + ']';
            break;
        case 1:
            File += "; comment";
            break;
        case 2:
            break;
        default:
            File += Pick(Keys) + " = " + QByteArray::number(Random.bounded(100));
        }
        // The last line may lack its break.
        if (Line > 1 || Random.bounded(2) == 0)
            File += Break;
    }
    TWriteList Writes;
    // From 1 to 8 writes from the small stock of names, so one case often writes the same key
    // twice or needs a section that an earlier write has added.
    for (int Write = 1 + Random.bounded(8); Write > 0; --Write)
        Writes.append({QString::fromLatin1(Pick(Sections)), QString::fromLatin1(Pick(Keys)),
                       QString::number(Random.bounded(1000))});
    return {File, Writes};
}

} // namespace

// A batch leaves the file as the same writes one by one would.
void TestIniFile::batchWritesAsEachWriteAlone_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<TWriteList>("writes");
    QFile Fixture(QStringLiteral(TN_FIXTURES "/settings_preserve.ini"));
    QVERIFY(Fixture.open(QIODevice::ReadOnly));
    const QByteArray Edited = Fixture.readAll();
    // Writes that depend on each other: Refresh is set to 9 and then to 10, New is added and then
    // found again as NEW, and its K goes from 1 to 3 under the name "k". A batch that applied them
    // out of order, or looked just at the old file, would end up different.
    const TWriteList Mixed = {{"Options", "Refresh", "9"},
                              {"main", "Site", "http://h"},
                              {"New", "K", "1"},
                              {"Options", "category_id_3", "1"},
                              {"Other", "A", "x"},
                              {"NEW", "L", "2"},
                              {"Options", "REFRESH", "10"},
                              {"New", "k", "3"},
                              {"Main", "StayOnTop", " blanks "}};
    QTest::newRow("an edited file") << Edited << Mixed;
    QTest::newRow("no file") << QByteArray() << Mixed;
    QTest::newRow("a last line without break") << QByteArray("[Main]\nA=1") << Mixed;
    QTest::newRow("CR breaks and a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Options]\rRefresh=1\r[New]\r") << Mixed;
    QTest::newRow("repeated sections")
        << QByteArray("[Options]\nA=1\n[Main]\n[options]\nRefresh=2\n\n\n[OPTIONS]\nB=1\n")
        << Mixed;
    QTest::newRow("an empty section before blank lines")
        << QByteArray("[Main]\n\n\n[Options]\nX=1\n") << Mixed;
    // The fixed seed gives the same numbers on each run, so a failing "made up" row can be run
    // again by its name. One more draw in RandomCase() or another name in its lists changes the
    // cases that follow.
    QRandomGenerator Random(20100508);
    for (int Case = 0; Case < 200; ++Case) {
        const auto [File, Writes] = RandomCase(Random);
        QTest::addRow("made up %d", Case) << File << Writes;
    }
}

void TestIniFile::batchWritesAsEachWriteAlone()
{
    QFETCH(QByteArray, before);
    QFETCH(TWriteList, writes);
    const QString Alone = FDir->filePath(QStringLiteral("alone.INI"));
    const QString Together = FDir->filePath(QStringLiteral("together.INI"));
    // Both files are created even when there are no bytes to put in them, so such rows start from
    // an empty file. Each is closed at the end of its turn, before TIniFile reads it.
    for (const QString &Name : {Alone, Together}) {
        QFile File(Name);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.write(before);
    }
    TIniFile One(Alone);
    // The reference result: each of these writes reads and replaces the file on its own, so the
    // next one works on what the last one left.
    for (const QStringList &Write : writes)
        One.WriteString(Write.at(0), Write.at(1), Write.at(2));
    TIniFile(Together).Write(Batch(writes));
    QCOMPARE(Contents(Together), Contents(Alone));
}

// However many keys the batch holds, the file is read once and replaced once: a reader sees
// either every old value or every new one.
void TestIniFile::batchIsOneReplacement()
{
    QByteArray Old = "[Options]\nRefresh=5\n";
    TWriteList Writes = {{"Options", "Refresh", "6"}};
    for (int I = 0; I < 10000; ++I) {
        Old += "category_id_" + QByteArray::number(I) + "=0\n";
        // Of the 20001 writes, half change a line that is there and half add one. The result has
        // 417800 bytes, well below the limit of 1 MiB above which a write is refused.
        Writes.append({"Options", QStringLiteral("category_id_%1").arg(I), "1"});
        Writes.append({"Options", QStringLiteral("category_id_new_%1").arg(I), "1"});
    }
    Put(Old);
    // Started after Put(), so that just the replacement made by the batch is counted.
    TReplacements Replaced(FFile);
    QVERIFY(Replaced.IsValid());

    TIniFile(FFile).Write(Batch(Writes));
    QCOMPARE(Replaced.Take(), 1);
    const TIniFile Ini(FFile);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 0), 6);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_9999"), false),
             true);
    QCOMPARE(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_new_9999"), false),
             true);
    // Nothing to write: nothing replaced.
    TIniFile(FFile).Write(TIniWrites());
    QCOMPARE(Replaced.Take(), 0);
}

// A write that fails on the way, here at a file size limit that the new file passes, leaves
// the old file whole: not one of the new values is in it. The error gives the system's reason.
void TestIniFile::failedBatchLeavesEveryOldValue()
{
    const QByteArray Old = "[Options]\nRefresh=5\ncategory_id_1=1\n";
    Put(Old);
    TWriteList Writes = {{"Options", "Refresh", "6"}};
    for (int I = 0; I < 10000; ++I)
        Writes.append({"Options", QStringLiteral("category_id_%1").arg(I), "0"});

    // Stays empty if nothing is thrown, and the comparison below then fails, so no QFAIL is needed
    // in the block.
    QString Message;
    {
        // The new file would have 188910 bytes, so the system stops it at 65536, part of the way
        // through. The block ends the life of Limit before the results are checked.
        const TFileSizeLimit Limit(64 * 1024);
        try {
            TIniFile(FFile).Write(Batch(Writes));
        } catch (const EError &E) {
            Message = E.Message();
        }
    }
    // Both arguments go in with one call, so a percent sign and digit in the path could not be
    // taken for the place of the reason.
    QCOMPARE(Message, QStringLiteral("Не удалось записать файл настроек %1: %2")
                          .arg(QDir::toNativeSeparators(FFile), SystemErrorText(EFBIG)));
    QCOMPARE(Contents(FFile), Old);
    // The partly written new file must be gone as well, not just kept away from the old name.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notifier.INI")});
}

namespace {

QByteArray Utf16(const QString &Text, QStringConverter::Encoding Encoding)
{
    // The encoder writes no byte-order mark unless asked to. With it, the little-endian text
    // starts with FF FE and the big-endian one with FE FF, which tells the reader the byte order.
    QStringEncoder Encoder(Encoding, QStringConverter::Flag::WriteBom);
    return Encoder.encode(Text);
}

} // namespace

// A file in UTF-16 (with its byte-order mark) reads as any other, and a write turns it into
// UTF-8, its lines kept as they were.
void TestIniFile::utf16FilesReadAndBecomeUtf8_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The smiling face lies outside the first 65536 characters and takes two UTF-16 units, which
    // must become one UTF-8 character of four bytes.
    const QString Text = QStringLiteral("; Настройки 😀\r\n[Options]\r\nRefresh=5\r\n"
                                        "[Filter]\r\nInclude=сайт, лендинг\r\n");
    const QByteArray Written = QStringLiteral("; Настройки 😀\r\n[Options]\r\nRefresh=9\r\n"
                                              "[Filter]\r\nInclude=сайт, лендинг\r\n")
                                   .toUtf8();
    QTest::newRow("little-endian") << Utf16(Text, QStringConverter::Utf16LE) << Written;
    QTest::newRow("big-endian") << Utf16(Text, QStringConverter::Utf16BE) << Written;
    // The encoder puts its own mark before the one in the text. The first is used up in telling
    // the encoding, and the second is an ordinary character that becomes EF BB BF. It must not
    // hide the [Options] header behind it.
    QTest::newRow("a second mark is one of UTF-8")
        << Utf16(QChar(0xFEFF) + QStringLiteral("[Options]\nRefresh=5\n"),
                 QStringConverter::Utf16LE)
        << QByteArray("\xEF\xBB\xBF[Options]\nRefresh=9\n");
}

void TestIniFile::utf16FilesReadAndBecomeUtf8()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Put(before);
    TIniFile Ini(FFile);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);
    Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
    // The expected bytes have no mark in the first two rows: the one of UTF-16 is dropped and none
    // is added for UTF-8.
    QCOMPARE(Contents(FFile), after);
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 9);
}

// UTF-16 that does not convert whole would lose its bad parts in UTF-8: what reads is read,
// and a write leaves the file as it is and says why.
void TestIniFile::brokenUtf16IsLeftAsItIs_data()
{
    QTest::addColumn<QByteArray>("before");
    const QByteArray Good =
        Utf16(QStringLiteral("[Options]\nRefresh=5\n"), QStringConverter::Utf16LE);
    // The good text has 42 bytes, the mark and 20 characters of two bytes. The 43rd is half of a
    // unit and stands for no character.
    QTest::newRow("an odd number of bytes") << Good + 'x';
    QByteArray Lone = Utf16(QStringLiteral("[Options]\nRefresh=5\nA="), QStringConverter::Utf16LE);
    // The bytes 00 D8 are the unit D800, the first half of a pair, and a line break follows where
    // the second half belongs.
    Lone += QByteArray("\x00\xD8\n\x00", 4);
    QTest::newRow("half of a character of two") << Lone;
    // DC00 is the second half of a pair with no first half before it.
    QTest::newRow("big-endian, a lone second half")
        << Utf16(QStringLiteral("[Options]\nRefresh=5\n"), QStringConverter::Utf16BE) +
               QByteArray("\xDC\x00", 2);
}

void TestIniFile::brokenUtf16IsLeftAsItIs()
{
    QFETCH(QByteArray, before);
    Put(before);
    TIniFile Ini(FFile);
    // The damage comes after the Refresh line, so that setting is still read.
    QCOMPARE(Ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 1), 5);
    QVERIFY_THROWS_EXCEPTION(
        EError, Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9));
    // The macro above checks the type of the exception but does not hand it over, so the write is
    // tried again for its message. The first attempt left the file as it was, and the second fails
    // for the same reason.
    try {
        Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("Refresh"), 9);
    } catch (const EError &E) {
        QVERIFY2(E.Message().startsWith(QStringLiteral("Не удалось записать файл настроек %1: ")
                                            .arg(QDir::toNativeSeparators(FFile))),
                 qPrintable(E.Message()));
        QVERIFY2(E.Message().contains(QStringLiteral("UTF-16")), qPrintable(E.Message()));
    }
    QCOMPARE(Contents(FFile), before);
}

void TestIniFile::siteAddress_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // Taken from the constant and not spelt out, so these rows still hold when the default site
    // changes.
    const QString Default = QString::fromLatin1(DefaultSite);
    QTest::newRow("no setting") << QByteArray("[Options]\nRefresh=5\n") << Default;
    QTest::newRow("set") << QByteArray("[Main]\nSite=http://127.0.0.1:8080\n")
                         << "http://127.0.0.1:8080";
    QTest::newRow("names in other case") << QByteArray("[MAIN]\nsite=http://h\n") << "http://h";
    QTest::newRow("trailing slash") << QByteArray("[Main]\nSite=http://h/\n") << "http://h";
    // All the slashes at the end are taken off, not just one.
    QTest::newRow("trailing slashes")
        << QByteArray("[Main]\nSite=http://h:81//\n") << "http://h:81";
    QTest::newRow("empty") << QByteArray("[Main]\nSite=\n") << Default;
    // Nothing is left once the slash is taken off, so this counts as an empty setting. The check
    // for emptiness must therefore come after the slashes are removed.
    QTest::newRow("slash only") << QByteArray("[Main]\nSite=/\n") << Default;
}

void TestIniFile::siteAddress()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QCOMPARE(SiteAddress(TIniFile(Put(file)).Read()), expected);
}

void TestIniFile::addressesOfSite_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("home");
    QTest::newRow("default") << QString::fromLatin1(DefaultSite)
                             << "https://www.tarvolink.example/rss/projects.rss"
                             << "https://www.tarvolink.example/";
    QTest::newRow("with port") << "http://127.0.0.1:8080"
                               << "http://127.0.0.1:8080/rss/projects.rss"
                               << "http://127.0.0.1:8080/";
    QTest::newRow("trailing slash") << "http://h/"
                                    << "http://h/rss/projects.rss"
                                    << "http://h/";
    QTest::newRow("trailing slashes") << "http://h//"
                                      << "http://h/rss/projects.rss"
                                      << "http://h/";
}

void TestIniFile::addressesOfSite()
{
    QFETCH(QString, site);
    QFETCH(QString, feed);
    QFETCH(QString, home);
    QCOMPARE(FeedAddress(site), feed);
    QCOMPARE(HomePageAddress(site), home);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// brings in the code moc makes for a Q_OBJECT class declared in a source file, without which the
// program does not link.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
