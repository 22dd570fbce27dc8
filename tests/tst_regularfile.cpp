// The files the program only reads are read only when they are regular files: a named pipe, a
// device, a folder or a socket in their place counts as unreadable at once, never waited on, and
// a file larger than its reader takes is not read.

#include "base/RegularFile.h"
#include "desktop/DesktopServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TFileRead)

namespace {

constexpr qint64 Limit = 16;

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void soundOverItsLimit_data();
    void soundOverItsLimit();

private:
    QTemporaryDir FDir;
    QLocalServer FSocket;
};

void TestRegularFile::initTestCase()
{
    QVERIFY(FDir.isValid());
    const auto Put = [this](const char *Name, const QByteArray &Bytes) {
        QFile File(FDir.filePath(QString::fromLatin1(Name)));
        QVERIFY(File.open(QIODevice::WriteOnly));
        QCOMPARE(File.write(Bytes), Bytes.size());
    };
    Put("file", "a=1\n");
    Put("empty", QByteArray());
    Put("at-limit", QByteArray(Limit, 'x'));
    Put("over-limit", QByteArray(Limit + 1, 'x'));
    QVERIFY(QDir(FDir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(::mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("pipe"))).constData(), 0600) ==
            0);
    QVERIFY(
        QFile::link(FDir.filePath(QStringLiteral("file")), FDir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(FDir.filePath(QStringLiteral("pipe")),
                        FDir.filePath(QStringLiteral("link-to-pipe"))));
    QVERIFY(QFile::link(FDir.filePath(QStringLiteral("gone")),
                        FDir.filePath(QStringLiteral("dangling"))));
    QVERIFY(FSocket.listen(FDir.filePath(QStringLiteral("socket"))));
}

void TestRegularFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<TFileRead>("Result");
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("a file") << "file" << TFileRead::Read << QByteArray("a=1\n");
    QTest::newRow("an empty file") << "empty" << TFileRead::Read << QByteArray();
    QTest::newRow("a link to a file") << "link" << TFileRead::Read << QByteArray("a=1\n");
    QTest::newRow("as large as taken") << "at-limit" << TFileRead::Read << QByteArray(Limit, 'x');
    QTest::newRow("larger than taken") << "over-limit" << TFileRead::TooLarge << QByteArray();
    QTest::newRow("missing") << "gone" << TFileRead::Missing << QByteArray();
    QTest::newRow("a link to nothing") << "dangling" << TFileRead::Missing << QByteArray();
    QTest::newRow("below a file") << "file/below" << TFileRead::Missing << QByteArray();
    QTest::newRow("no name") << "" << TFileRead::Missing << QByteArray();
    QTest::newRow("a folder") << "folder" << TFileRead::NotRegular << QByteArray();
    QTest::newRow("a named pipe without a writer")
        << "pipe" << TFileRead::NotRegular << QByteArray();
    QTest::newRow("a link to a named pipe")
        << "link-to-pipe" << TFileRead::NotRegular << QByteArray();
    QTest::newRow("a socket") << "socket" << TFileRead::NotRegular << QByteArray();
    QTest::newRow("a device") << "/dev/null" << TFileRead::NotRegular << QByteArray();
    QTest::newRow("an endless device") << "/dev/zero" << TFileRead::NotRegular << QByteArray();
}

void TestRegularFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, Name);
    QFETCH(TFileRead, Result);
    QFETCH(QByteArray, Bytes);
    const QString FileName =
        Name.isEmpty() ? QString() : (Name.startsWith(u'/') ? Name : FDir.filePath(Name));

    // A pipe must not be waited on: were it opened for reading the usual way, the test would
    // hang here until its time-out.
    const TFileBytes File = ReadRegularFile(FileName, Limit);
    QCOMPARE(File.Result, Result);
    QCOMPARE(File.Bytes, Bytes);
    QCOMPARE(File.IsRead(), Result == TFileRead::Read);
    QCOMPARE(CheckRegularFile(FileName, Limit), Result);
}

void TestRegularFile::soundOverItsLimit_data()
{
    QTest::addColumn<qint64>("Size");
    QTest::addColumn<TFileRead>("Result");
    QTest::newRow("16 MiB") << TSoundEffectPlayer::MaxSoundBytes << TFileRead::Read;
    QTest::newRow("a byte more") << TSoundEffectPlayer::MaxSoundBytes + 1 << TFileRead::TooLarge;
    QTest::newRow("500 MB") << qint64(500) * 1000 * 1000 << TFileRead::TooLarge;
}

// The sound is looked at, not read, before it goes to the sound library; its size alone
// decides. The files are sparse: no test writes half a gigabyte.
void TestRegularFile::soundOverItsLimit()
{
    QFETCH(qint64, Size);
    QFETCH(TFileRead, Result);
    const QString FileName = FDir.filePath(QStringLiteral("notify.wav"));
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QVERIFY(File.resize(Size));
    File.close();
    QCOMPARE(CheckRegularFile(FileName, TSoundEffectPlayer::MaxSoundBytes), Result);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
