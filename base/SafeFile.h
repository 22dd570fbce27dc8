#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// A file that is written in full or not at all. The bytes go to a new file beside the target,
// which takes the target's place only once every byte is known to have reached the disk; until
// then, and whenever any step fails, the target keeps its old bytes (or stays absent). Every
// file the program writes goes through here.
//
// QSaveFile alone is not enough: its commit() reports success when the last flush of its buffer
// fails (a full disk), and then renames the short file over the good one.
class TSafeFile
{
public:
    explicit TSafeFile(const QString &FileName);
    TSafeFile(const TSafeFile &) = delete;
    TSafeFile &operator=(const TSafeFile &) = delete;
    // A file that was not committed is discarded.
    ~TSafeFile();

    const QString &FileName() const { return FFileName; }

    // Each step returns false once any step has failed; ErrorString() then gives the first
    // failure's reason.
    bool Open();
    bool Write(QByteArrayView Bytes);
    // Flushes and syncs the new file and puts it in the target's place.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Discard();

    QString ErrorString() const { return FError; }

private:
    bool Fail(const QString &Reason);
    // Why the last write or flush failed: the system's reason when it gave one.
    QString LastReason() const;

    const QString FFileName;
    QSaveFile FFile;
    QString FError;
    bool FFailed = false;
    bool FDone = false;
};

// The system's text for an error number (errno), as strerror gives it.
QString SystemErrorText(int Number);

// Makes Folder and the folders above it where missing, as QDir::mkpath does; 0, or the
// system's error number.
int MakeFolders(const QString &Folder);

// Bytes as the whole new contents of FileName. False, with the reason in *Error, when anything
// fails; FileName then keeps its old bytes.
bool WriteFileSafely(const QString &FileName, QByteArrayView Bytes, QString *Error = nullptr);
