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

#include <fcntl.h>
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
    void readsNoMoreThanTheLimitAndOneByte_data();
    void readsNoMoreThanTheLimitAndOneByte();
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
    QFile Sparse(FDir.filePath(QStringLiteral("sparse")));
    QVERIFY(Sparse.open(QIODevice::WriteOnly));
    QVERIFY(Sparse.resize(qint64(3) << 30));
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
    QTest::newRow("a sparse file of 3 GiB") << "sparse" << TFileRead::TooLarge << QByteArray();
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

namespace {

// The bytes this process has read so far, as the kernel counts them: "rchar" of /proc/self/io,
// less what the reading of that file itself adds, which Own receives.
qint64 BytesRead(qint64 &Own)
{
    char Text[512] = {};
    const int Fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    const ssize_t Got = Fd < 0 ? -1 : ::read(Fd, Text, sizeof Text - 1);
    if (Fd >= 0)
        ::close(Fd);
    Own = Got;
    const QByteArray Io(Text, Got > 0 ? Got : 0);
    const qsizetype At = Io.indexOf("rchar: ");
    return At < 0 ? -1 : Io.mid(At + 7, Io.indexOf('\n', At) - At - 7).toLongLong();
}

} // namespace

void TestRegularFile::readsNoMoreThanTheLimitAndOneByte_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<qint64>("MostRead");
    QTest::addColumn<TFileRead>("Result");
    QTest::newRow("as large as taken") << "at-limit" << Limit << TFileRead::Read;
    QTest::newRow("larger than taken: its size tells")
        << "over-limit" << qint64(0) << TFileRead::TooLarge;
    QTest::newRow("a sparse file of 3 GiB: its size tells")
        << "sparse" << qint64(0) << TFileRead::TooLarge;
    QTest::newRow("a file the system calls empty: read one byte past the limit")
        << "/proc/self/maps" << Limit + 1 << TFileRead::TooLarge;
}

// The bytes the reading asks the system for are bounded by the limit, whatever the size the
// system reports: a file that fills as it is read shows that the limit holds for the read.
void TestRegularFile::readsNoMoreThanTheLimitAndOneByte()
{
    QFETCH(QString, Name);
    QFETCH(qint64, MostRead);
    QFETCH(TFileRead, Result);
    const QString FileName = Name.startsWith(u'/') ? Name : FDir.filePath(Name);
    qint64 OwnBefore = 0;
    qint64 OwnAfter = 0;
    const qint64 Before = BytesRead(OwnBefore);
    const TFileBytes File = ReadRegularFile(FileName, Limit);
    const qint64 After = BytesRead(OwnAfter);
    QVERIFY(Before >= 0 && After >= 0);
    QCOMPARE(After - Before - OwnBefore, MostRead);
    QCOMPARE(File.Result, Result);
    QCOMPARE(File.Bytes.size(), File.IsRead() ? MostRead : 0);
    if (Result == TFileRead::TooLarge)
        QCOMPARE(File.Reason, QStringLiteral("файл больше 16 байт"));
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
