#pragma once

// What the fuzz targets share: the input as bytes, a scratch folder for the readers that take
// a file, and the check that turns a broken promise into a finding.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray InputBytes(const uint8_t *Data, size_t Size)
{
    return QByteArray(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
}

// A file in a folder of this process that each input overwrites; in memory where the system
// offers a memory file system, since each write of the settings file is synced to disk.
inline QString ScratchFile(const QString &Name)
{
    static QTemporaryDir Folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/tn-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tn-fuzz-XXXXXX"));
    return Folder.filePath(Name);
}

inline void WriteScratch(const QString &FileName, const QByteArray &Bytes)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        File.write(Bytes) != Bytes.size()) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", qPrintable(FileName));
        std::abort();
    }
}

// A promise of the code under test that the input broke: the fuzzer keeps the input.
inline void Check(bool Holds, const char *Promise)
{
    if (!Holds) {
        std::fprintf(stderr, "broken: %s\n", Promise);
        std::abort();
    }
}
