#pragma once

// What the tests of file writes use to see how a file is written: how often it took a new
// file's place, and a limit on the size of the files this process writes, so that a write
// fails on the way, also for root.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

// Counts the times a new file took the place of FileName (a rename onto it) from now on.
class TReplacements
{
public:
    explicit TReplacements(const QString &FileName)
        : FName(QFileInfo(FileName).fileName()), FWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FWatch >= 0) {
            inotify_add_watch(FWatch,
                              QFile::encodeName(QFileInfo(FileName).absolutePath()).constData(),
                              IN_MOVED_TO);
        }
    }
    ~TReplacements()
    {
        if (FWatch >= 0) {
            ::close(FWatch);
        }
    }
    TReplacements(const TReplacements &) = delete;
    TReplacements &operator=(const TReplacements &) = delete;

    bool IsValid() const { return FWatch >= 0; }

    // The replacements since the last call (or since the start).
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
                if ((Event.mask & IN_MOVED_TO) != 0 && Event.len > 0 &&
                    QFile::decodeName(Name) == FName) {
                    ++Count;
                }
                At += static_cast<ssize_t>(sizeof(inotify_event) + Event.len);
            }
        }
    }

private:
    QString FName;
    int FWatch;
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
