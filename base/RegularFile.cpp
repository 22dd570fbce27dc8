#include "base/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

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

// The limit in words: "512 КиБ", "1 МиБ".
QString SizeText(qint64 Bytes)
{
    if (Bytes >= 1024 * 1024 && Bytes % (1024 * 1024) == 0) {
        return QStringLiteral("%1 МиБ").arg(Bytes / (1024 * 1024));
    }
    if (Bytes >= 1024 && Bytes % 1024 == 0) {
        return QStringLiteral("%1 КиБ").arg(Bytes / 1024);
    }
    return QStringLiteral("%1 байт").arg(Bytes);
}

// The words for a file that could not be read, just after the failing call set errno.
QString ReasonOf(TFileRead Result, qint64 MaxBytes)
{
    switch (Result) {
    case TFileRead::NotRegular:
        return QStringLiteral("это не обычный файл");
    case TFileRead::TooLarge:
        return QStringLiteral("файл больше %1").arg(SizeText(MaxBytes));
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
    File.Reason = ReasonOf(File.Result, MaxBytes);
    const TDescriptor Open(Fd);
    if (File.Result != TFileRead::Read) {
        return File;
    }
    // The size is what the file held when it was opened, and the bytes go straight into their
    // place. A file that grows meanwhile, or one that the system reports empty and fills as it
    // is read (those under /proc), is read up to one byte past the limit, which tells that it
    // is too large: at most MaxBytes + 1 bytes are ever read or held.
    QByteArray Bytes(static_cast<qsizetype>(Size) + 1, Qt::Uninitialized);
    qint64 Got = 0;
    for (;;) {
        if (Got == Bytes.size()) {
            const qint64 Grown = std::min(MaxBytes + 1, std::max<qint64>(2 * Got, 64 * 1024));
            if (Grown == Got) {
                File.Result = TFileRead::TooLarge;
                File.Reason = ReasonOf(File.Result, MaxBytes);
                return File;
            }
            Bytes.resize(static_cast<qsizetype>(Grown));
        }
        const ssize_t Now =
            ::read(Open.Get(), Bytes.data() + Got, static_cast<std::size_t>(Bytes.size() - Got));
        if (Now < 0 && errno == EINTR) {
            continue;
        }
        if (Now < 0) {
            File.Result = TFileRead::Failed;
            File.Reason = ReasonOf(File.Result, MaxBytes);
            return File;
        }
        if (Now == 0) {
            break;
        }
        Got += Now;
    }
    Bytes.resize(static_cast<qsizetype>(Got));
    File.Bytes = std::move(Bytes);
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
