#pragma once

#include <QByteArray>
#include <QString>

// The files the program only reads (the category list, the settings file, the sound) are read
// only when they are regular files. Anything else under their names, a named pipe, a device, a
// folder or a socket, would make the reading wait for a writer that never comes or hand over
// endless bytes: it counts as a file that cannot be read. The file is opened without waiting
// and checked on the open descriptor, so that nothing put in its place between the look and the
// opening is read either.
enum class TFileRead
{
    Read,       // a regular file, read whole
    Missing,    // nothing of that name
    NotRegular, // a pipe, device, folder or socket
    TooLarge,   // more bytes than the reader takes, such as a sparse file of gigabytes
    Failed,     // the system refused to open or read it
};

struct TFileBytes
{
    TFileRead Result = TFileRead::Failed;
    QByteArray Bytes;
    // Why it was not read, in words for a message: the system's reason, or what the name
    // turned out to be; empty when it was read or is missing.
    QString Reason;

    bool IsRead() const { return Result == TFileRead::Read; }
};

// The whole of FileName when it is a regular file of at most MaxBytes bytes. Each reader has a
// limit that its real files never reach, so that whatever lies under the name costs at most
// that much memory: the size is looked at on the open descriptor, and no more than MaxBytes + 1
// bytes are ever read, also from a file that grows meanwhile.
TFileBytes ReadRegularFile(const QString &FileName, qint64 MaxBytes);

// Whether FileName is a regular file of at most MaxBytes bytes that this process may read: the
// same checks as ReadRegularFile without reading, for a file that another part reads by name.
TFileRead CheckRegularFile(const QString &FileName, qint64 MaxBytes);
