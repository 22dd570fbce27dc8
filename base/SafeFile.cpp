#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

TSafeFile::TSafeFile(const QString &FileName) : FFileName(FileName), FFile(FileName) {}

TSafeFile::~TSafeFile()
{
    Discard();
}

bool TSafeFile::Open()
{
    if (FFailed || FDone) {
        return false;
    }
    if (!FFile.open(QIODevice::WriteOnly)) {
        return Fail(FFile.errorString());
    }
    return true;
}

bool TSafeFile::Write(QByteArrayView Bytes)
{
    if (FFailed || FDone || !FFile.isOpen()) {
        return false;
    }
    errno = 0;
    if (FFile.write(Bytes.data(), Bytes.size()) != Bytes.size()) {
        return Fail(LastReason());
    }
    return true;
}

bool TSafeFile::Commit()
{
    if (FFailed || FDone || !FFile.isOpen()) {
        return false;
    }
    // Every byte out of the buffer and onto the disk before the new file takes the old one's
    // place: a write that fails only here (no space left) must not count as written.
    errno = 0;
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError) {
        return Fail(LastReason());
    }
    if (::fsync(FFile.handle()) != 0 && errno != EINVAL) {
        return Fail(SystemErrorText(errno));
    }
    FDone = true;
    if (!FFile.commit()) {
        FError = FFile.errorString();
        FFailed = true;
        return false;
    }
    return true;
}

void TSafeFile::Discard()
{
    if (FDone) {
        return;
    }
    FDone = true;
    if (FFile.isOpen()) {
        // A cancelled file is removed by the commit, which then leaves the target alone.
        FFile.cancelWriting();
        FFile.commit();
    }
}

QString TSafeFile::LastReason() const
{
    // A write that stops short leaves the file's own text empty ("Unknown error"); the
    // system's error number still tells why.
    return errno != 0 ? SystemErrorText(errno) : FFile.errorString();
}

bool TSafeFile::Fail(const QString &Reason)
{
    if (!FFailed) {
        FError = Reason;
    }
    FFailed = true;
    Discard();
    return false;
}

QString SystemErrorText(int Number)
{
    return QString::fromLocal8Bit(std::strerror(Number));
}

bool WriteFileSafely(const QString &FileName, QByteArrayView Bytes, QString *Error)
{
    TSafeFile File(FileName);
    const bool Written = File.Open() && File.Write(Bytes) && File.Commit();
    if (!Written && Error != nullptr) {
        *Error = File.ErrorString();
    }
    return Written;
}

int MakeFolders(const QString &Folder)
{
    const QByteArray Path = QFile::encodeName(Folder);
    struct stat Info = {};
    if (::stat(Path.constData(), &Info) == 0) {
        return S_ISDIR(Info.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const QString Parent = QFileInfo(Folder).absolutePath();
    if (Parent == Folder) {
        return ENOENT;
    }
    if (const int Error = MakeFolders(Parent); Error != 0) {
        return Error;
    }
    return ::mkdir(Path.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}
