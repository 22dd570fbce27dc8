#pragma once

// What the tests of file reads and writes use to see how a file is used: how often it was
// opened and how often it took a new file's place, and a limit on the size of the files this
// process writes, so that a write fails on the way, also for root.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <cstdint>
#include <cstring>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

// Counts the events of Mask (inotify's IN_...) on FileName from now on. The kernel makes one
// of two events alike that follow each other unread: Watched, a wider mask, puts others between
// them.
class TFileEvents
{
public:
    TFileEvents(const QString &FileName, uint32_t Mask, uint32_t Watched = 0)
        : FName(QFileInfo(FileName).fileName()), FMask(Mask),
          FWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FWatch >= 0) {
            inotify_add_watch(FWatch,
                              QFile::encodeName(QFileInfo(FileName).absolutePath()).constData(),
                              Mask | Watched);
        }
    }
    ~TFileEvents()
    {
        if (FWatch >= 0) {
            ::close(FWatch);
        }
    }
    TFileEvents(const TFileEvents &) = delete;
    TFileEvents &operator=(const TFileEvents &) = delete;

    bool IsValid() const { return FWatch >= 0; }

    // The events since the last call (or since the start).
    int Take()
    {
        int Count = 0;
        alignas(inotify_event) char Buffer[64 * 1024];
        for (;;) {
            const ssize_t Read = ::read(FWatch, Buffer, sizeof Buffer);
            if (Read <= 0) {
                return Count;
            }
            for (ssize_t At = 0; At < Read;) {
                inotify_event Event{};
                std::memcpy(&Event, Buffer + At, sizeof Event);
                const char *Name = Buffer + At + sizeof(inotify_event);
                if ((Event.mask & FMask) != 0 && Event.len > 0 &&
                    QFile::decodeName(Name) == FName) {
                    ++Count;
                }
                At += static_cast<ssize_t>(sizeof(inotify_event) + Event.len);
            }
        }
    }

private:
    QString FName;
    uint32_t FMask;
    int FWatch;
};

// Counts the times a new file took the place of FileName (a rename onto it).
class TReplacements : public TFileEvents
{
public:
    explicit TReplacements(const QString &FileName) : TFileEvents(FileName, IN_MOVED_TO) {}
};

// Counts the times FileName was opened, to read or to write.
class TOpenings : public TFileEvents
{
public:
    explicit TOpenings(const QString &FileName) : TFileEvents(FileName, IN_OPEN, IN_CLOSE) {}
};

// While it lives, no file this process writes grows beyond Bytes: a write past it fails
// with EFBIG ("File too large").
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t Bytes) : FSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit Small = FSaved;
        Small.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Small);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSignal);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FSaved{};
    void (*FSignal)(int);
};
