#include "base/RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor that closes itself.
class TDescriptor
{
public:
    explicit TDescriptor(int Fd) : FFd(Fd) {}
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    ~TDescriptor()
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    int Get() const { return FFd; }

private:
    int FFd;
};

// Opens FileName for reading when it is a regular file of at most MaxBytes bytes. The name
// is looked at first, so that no device is ever opened (opening some of them acts); the open
// does not wait (a pipe put in the file's place meanwhile opens at once), and the descriptor
// is looked at again, so that only the regular file it turned out to be is read.
TFileRead OpenRegular(const QString &FileName, qint64 MaxBytes, int &Fd, qint64 &Size)
{
    const QByteArray Path = QFile::encodeName(FileName);
    struct stat Info = {};
    if (Path.isEmpty() || ::stat(Path.constData(), &Info) != 0) {
        return errno == ENOENT || errno == ENOTDIR || Path.isEmpty() ? TFileRead::Missing
                                                                     : TFileRead::Failed;
    }
    if (!S_ISREG(Info.st_mode)) {
        return TFileRead::NotRegular;
    }
    Fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) {
        return errno == ENOENT ? TFileRead::Missing : TFileRead::Failed;
    }
    if (::fstat(Fd, &Info) != 0) {
        return TFileRead::Failed;
    }
    if (!S_ISREG(Info.st_mode)) {
        return TFileRead::NotRegular;
    }
    if (Info.st_size > MaxBytes) {
        return TFileRead::TooLarge;
    }
    Size = Info.st_size;
    return TFileRead::Read;
}

// The words for a file that could not be read, just after the failing call set errno.
QString ReasonOf(TFileRead Result)
{
    switch (Result) {
    case TFileRead::NotRegular:
        return QStringLiteral("это не обычный файл");
    case TFileRead::TooLarge:
        return QStringLiteral("файл слишком велик");
    case TFileRead::Failed:
        return qt_error_string(errno);
    case TFileRead::Read:
    case TFileRead::Missing:
        break;
    }
    return {};
}

} // namespace

TFileBytes ReadRegularFile(const QString &FileName, qint64 MaxBytes)
{
    int Fd = -1;
    qint64 Size = 0;
    TFileBytes File;
    File.Result = OpenRegular(FileName, MaxBytes, Fd, Size);
    File.Reason = ReasonOf(File.Result);
    const TDescriptor Open(Fd);
    if (File.Result != TFileRead::Read) {
        return File;
    }
    // The size is what the file held when it was opened; a file that grows meanwhile is read
    // up to one byte past the limit, which tells that it is too large.
    QByteArray Bytes;
    Bytes.reserve(static_cast<qsizetype>(Size));
    char Buffer[64 * 1024];
    for (;;) {
        const ssize_t Got = ::read(Open.Get(), Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) {
            continue;
        }
        if (Got < 0) {
            File.Result = TFileRead::Failed;
            File.Reason = ReasonOf(File.Result);
            return File;
        }
        if (Got == 0) {
            break;
        }
        if (Bytes.size() + Got > MaxBytes) {
            File.Result = TFileRead::TooLarge;
            File.Reason = ReasonOf(File.Result);
            return File;
        }
        Bytes.append(Buffer, Got);
    }
    File.Bytes = Bytes;
    return File;
}

TFileRead CheckRegularFile(const QString &FileName, qint64 MaxBytes)
{
    int Fd = -1;
    qint64 Size = 0;
    const TFileRead Result = OpenRegular(FileName, MaxBytes, Fd, Size);
    const TDescriptor Open(Fd);
    return Result;
}
