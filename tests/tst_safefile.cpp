// The one way the program writes a file: in full or not at all. A failed write, whatever
// makes it fail, leaves the old file's bytes as they were and says so.

#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

const QByteArray OldBytes = "[Options]\nRefresh=5\ncategory_id_7=1\n\n[Main]\nSite=http://x\n";

// Tells the test program that it runs inside a mount namespace of its own, and where the
// full and the read-only folder are.
const char *NamespaceVariable = "TN_SAFEFILE_NAMESPACE";

QByteArray Contents(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArrayLiteral("<unreadable>");
}

void Put(const QString &FileName, const QByteArray &Bytes)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(FileName));
}

QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A new file's bytes: Size bytes of settings lines. A small file stays in the write buffer
// until the final flush, so on a full disk only that flush fails; a large one fails earlier.
QByteArray NewBytes(int Size = 40 * 1024)
{
    QByteArray Bytes;
    for (int I = 0; Bytes.size() < Size; ++I)
        Bytes += "category_id_" + QByteArray::number(I) + "=1\n";
    return Bytes.left(Size);
}

} // namespace

// Runs inside a private mount namespace where FULL is a small tmpfs with no space left and
// READONLY a read-only bind mount, each holding "settings.INI" with the old bytes.
class TestSafeFileInNamespace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void writeWorksAgainWithSpace();

private:
    static QString Folder(const char *Name);
};

QString TestSafeFileInNamespace::Folder(const char *Name)
{
    return QString::fromLocal8Bit(qgetenv(NamespaceVariable)) + u'/' + QLatin1String(Name);
}

void TestSafeFileInNamespace::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no space left, small file")
        << Folder("full") << 117 << "No space left on device";
    QTest::newRow("no space left, large file")
        << Folder("full") << 40 * 1024 << "No space left on device";
    QTest::newRow("read-only folder") << Folder("readonly") << 117 << "is not writable";
}

void TestSafeFileInNamespace::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, folder);
    QFETCH(int, size);
    QFETCH(QString, reason);
    const QString Target = folder + QStringLiteral("/settings.INI");
    const QStringList Before = Entries(folder);

    QString Error;
    QVERIFY(!WriteFileSafely(Target, NewBytes(size), &Error));
    QVERIFY2(Error.contains(reason), qPrintable(Error));
    QCOMPARE(Contents(Target), OldBytes);
    QCOMPARE(Entries(folder), Before);

    // Written piece by piece, as a download is: the same.
    TSafeFile File(Target);
    const bool Written =
        File.Open() && File.Write(NewBytes(size)) && File.Write("more") && File.Commit();
    QVERIFY(!Written);
    QVERIFY2(File.ErrorString().contains(reason), qPrintable(File.ErrorString()));
    QCOMPARE(Contents(Target), OldBytes);
    QCOMPARE(Entries(folder), Before);
}

void TestSafeFileInNamespace::writeWorksAgainWithSpace()
{
    const QString Full = Folder("full");
    QVERIFY(QFile::remove(Full + QStringLiteral("/filler")));
    QVERIFY(WriteFileSafely(Full + QStringLiteral("/settings.INI"), NewBytes()));
    QCOMPARE(Contents(Full + QStringLiteral("/settings.INI")), NewBytes());
    QCOMPARE(Entries(Full), QStringList{QStringLiteral("settings.INI")});
}

class TestSafeFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void writesTheWholeFile_data();
    void writesTheWholeFile();
    void unwritablePlaceIsReported_data();
    void unwritablePlaceIsReported();
    void discardedFileLeavesTheOldOne();
    void fullDiskAndReadOnlyFolder();

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestSafeFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestSafeFile::writesTheWholeFile_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new file") << false << NewBytes();
    QTest::newRow("replaces a file") << true << NewBytes();
    QTest::newRow("empty") << true << QByteArray();
}

void TestSafeFile::writesTheWholeFile()
{
    QFETCH(bool, existing);
    QFETCH(QByteArray, bytes);
    const QString Target = FDir->filePath(QStringLiteral("settings.INI"));
    if (existing)
        Put(Target, OldBytes);

    QString Error = QStringLiteral("untouched");
    QVERIFY(WriteFileSafely(Target, bytes, &Error));
    QCOMPARE(Error, QStringLiteral("untouched"));
    QCOMPARE(Contents(Target), bytes);
    QCOMPARE(Entries(FDir->path()), QStringList{QStringLiteral("settings.INI")});
}

void TestSafeFile::unwritablePlaceIsReported_data()
{
    QTest::addColumn<QString>("target");
    // Root ignores permissions: a path below a regular file cannot be made by anyone.
    QTest::newRow("folder is a regular file") << "blocker/settings.INI";
    QTest::newRow("target is a folder") << "folder";
}

void TestSafeFile::unwritablePlaceIsReported()
{
    QFETCH(QString, target);
    Put(FDir->filePath(QStringLiteral("blocker")), OldBytes);
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder")));

    QString Error;
    QVERIFY(!WriteFileSafely(FDir->filePath(target), NewBytes(), &Error));
    QVERIFY(!Error.isEmpty());
    QCOMPARE(Contents(FDir->filePath(QStringLiteral("blocker"))), OldBytes);
    QVERIFY(QFileInfo(FDir->filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(Entries(FDir->path()),
             QStringList({QStringLiteral("blocker"), QStringLiteral("folder")}));
}

void TestSafeFile::discardedFileLeavesTheOldOne()
{
    const QString Target = FDir->filePath(QStringLiteral("settings.INI"));
    Put(Target, OldBytes);
    {
        TSafeFile File(Target);
        QVERIFY(File.Open());
        QVERIFY(File.Write(NewBytes()));
        File.Discard();
        QVERIFY(!File.Commit());
    }
    {
        TSafeFile File(Target);
        QVERIFY(File.Open());
        QVERIFY(File.Write(NewBytes()));
    }
    QCOMPARE(Contents(Target), OldBytes);
    QCOMPARE(Entries(FDir->path()), QStringList{QStringLiteral("settings.INI")});
}

// A full disk and a read-only folder are made in a mount namespace of the test's own, which
// takes root: the same test program runs again inside it.
void TestSafeFile::fullDiskAndReadOnlyFolder()
{
    if (::geteuid() != 0)
        QSKIP("a tmpfs and a read-only bind mount of the test's own need root");
    const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (Unshare.isEmpty())
        QSKIP("unshare (util-linux) is missing");

    const QString Root = FDir->path();
    QVERIFY(QDir(Root).mkpath(QStringLiteral("full")));
    QVERIFY(QDir(Root).mkpath(QStringLiteral("readonly")));
    Put(Root + QStringLiteral("/readonly/settings.INI"), OldBytes);
    // The tmpfs gets its old file, then a filler takes every block that is left.
    const QString Script =
        QStringLiteral("set -e\n"
                       "mount -t tmpfs -o size=256k tmpfs \"$1/full\"\n"
                       "printf '%s' \"$2\" > \"$1/full/settings.INI\"\n"
                       "dd if=/dev/zero of=\"$1/full/filler\" bs=4k 2>/dev/null || true\n"
                       "mount --bind \"$1/readonly\" \"$1/readonly\"\n"
                       "mount -o remount,bind,ro \"$1/readonly\"\n"
                       "shift 2\n"
                       "exec \"$@\"\n");
    QProcess Child;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QString::fromLatin1(NamespaceVariable), Root);
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(Unshare,
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), Script, QStringLiteral("sh"), Root,
                 QString::fromLatin1(OldBytes), QCoreApplication::applicationFilePath()});
    QVERIFY(Child.waitForFinished(60000));
    const QByteArray Output = Child.readAll();
    QVERIFY2(Child.exitStatus() == QProcess::NormalExit && Child.exitCode() == 0,
             Output.constData());
    // Outside the namespace the folders are the plain ones they were.
    QCOMPARE(Entries(Root + QStringLiteral("/full")), QStringList());
    QCOMPARE(Contents(Root + QStringLiteral("/readonly/settings.INI")), OldBytes);
}

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    if (qEnvironmentVariableIsSet(NamespaceVariable)) {
        TestSafeFileInNamespace Inside;
        return QTest::qExec(&Inside, argc, argv);
    }
    TestSafeFile Tests;
    return QTest::qExec(&Tests, argc, argv);
}

#include "tst_safefile.moc"
