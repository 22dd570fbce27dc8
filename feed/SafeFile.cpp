#include "feed/SafeFile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

QString SystemError(int Number)
{
    return QString::fromLocal8Bit(std::strerror(Number));
}

} // namespace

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
    if (FFile.write(Bytes.data(), Bytes.size()) != Bytes.size()) {
        return Fail(FFile.errorString());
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
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError) {
        return Fail(FFile.errorString());
    }
    if (::fsync(FFile.handle()) != 0 && errno != EINVAL) {
        return Fail(SystemError(errno));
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

bool TSafeFile::Fail(const QString &Reason)
{
    if (!FFailed) {
        FError = Reason;
    }
    FFailed = true;
    Discard();
    return false;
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
