#pragma once

// Runs one piece of work in a forked child process under a time budget, so that a crash or
// a hang of the work is reported to the caller instead of taking it down. The child also
// measures how much memory the work took. Linux only: it relies on fork() and on
// /proc/self/status and /proc/self/clear_refs.
//
//     const TChildResult Result = RunInChild([&] { return Parse(Data); }, 5000);
//     if (Result.Kind == TChildResult::Returned) ... Result.Output ...

#include "base/Error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

struct TChildResult
{
    enum TKind
    {
        // The work returned Output.
        Returned,
        // The work threw EError; Output is its text.
        Rejected,
        // The work threw some other exception; Output is its text.
        Failed,
        // The child died by Signal, or exited with ExitCode before it reported.
        Crashed,
        // The work did not end within the budget; the child was killed.
        OverBudget,
    };
    TKind Kind = Crashed;
    QByteArray Output;
    int Signal = 0;
    int ExitCode = 0;
    qint64 ElapsedMs = 0;
    // The most memory the work held at once beyond what the process held before it, in KiB;
    // -1 when the child did not report it.
    qint64 PeakGrowthKiB = -1;
};

// A "Name:   1234 kB" figure of /proc/self/status, in KiB; -1 when absent.
inline qint64 MemoryFigureKiB(const char *Name)
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray Prefix = QByteArray(Name) + ':';
    for (const QByteArray &Line : Status.readAll().split('\n')) {
        if (Line.startsWith(Prefix)) {
            return Line.mid(Prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts a new high-water mark of resident memory at the current size.
inline bool ResetMemoryPeak()
{
    QFile Refs(QStringLiteral("/proc/self/clear_refs"));
    return Refs.open(QIODevice::WriteOnly) && Refs.write("5") == 1;
}

namespace ChildRunDetail {

inline void WriteAll(int Fd, const char *Data, qsizetype Size)
{
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, static_cast<size_t>(Size));
        if (Written < 0 && errno == EINTR) {
            continue;
        }
        if (Written <= 0) {
            return;
        }
        Data += Written;
        Size -= Written;
    }
}

// The child's side: runs Work and sends one kind byte, the peak growth as 8 bytes and the
// output, then ends without running any of the parent's clean-up.
[[noreturn]] inline void ChildMain(int Fd, const std::function<QByteArray()> &Work)
{
    const bool Measured = ResetMemoryPeak();
    const qint64 Before = MemoryFigureKiB("VmRSS");
    char Kind = 'R';
    QByteArray Output;
    try {
        Output = Work();
    } catch (const EError &E) {
        Kind = 'E';
        Output = E.Message().toUtf8();
    } catch (const std::exception &E) {
        Kind = 'F';
        Output = E.what();
    } catch (...) {
        Kind = 'F';
        Output = "unknown exception";
    }
    const qint64 Peak = MemoryFigureKiB("VmHWM");
    const qint64 Growth = Measured && Before >= 0 && Peak >= 0 ? Peak - Before : -1;
    char Head[1 + sizeof(qint64)];
    Head[0] = Kind;
    std::memcpy(Head + 1, &Growth, sizeof Growth);
    WriteAll(Fd, Head, sizeof Head);
    WriteAll(Fd, Output.constData(), Output.size());
    ::close(Fd);
    ::_exit(0);
}

} // namespace ChildRunDetail

// What an instrumented build costs beside a plain one, for budgets that hold in both: the
// address sanitizer in an unoptimised build runs code several times slower, doubles what
// allocations take, and keeps up to 256 MiB of freed memory aside before it hands it out again.
struct TBuildCost
{
    int TimeFactor = 1;
    int MemoryFactor = 1;
    qint64 HeldAsideKiB = 0;
};

#if defined(__SANITIZE_ADDRESS__)
#define TN_CHILDRUN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TN_CHILDRUN_SANITIZED 1
#endif
#endif

#ifdef TN_CHILDRUN_SANITIZED
inline constexpr TBuildCost BuildCost{6, 2, 256 * 1024};
#else
inline constexpr TBuildCost BuildCost{};
#endif

// A time budget and a memory budget in KiB of a plain build, as this build needs them.
constexpr int ScaledMs(int Ms)
{
    return Ms * BuildCost.TimeFactor;
}

constexpr qint64 ScaledKiB(qint64 KiB)
{
    return KiB * BuildCost.MemoryFactor + BuildCost.HeldAsideKiB;
}

// Runs Work in a child process and waits at most BudgetMs for it. The work must not need the
// event loop or other threads of the caller: only the calling thread lives on in the child.
inline TChildResult RunInChild(const std::function<QByteArray()> &Work, int BudgetMs)
{
    TChildResult Result;
    int Pipe[2];
    if (::pipe(Pipe) != 0) {
        Result.Output = "no pipe: " + QByteArray(std::strerror(errno));
        return Result;
    }
    QElapsedTimer Clock;
    Clock.start();
    const pid_t Child = ::fork();
    if (Child < 0) {
        ::close(Pipe[0]);
        ::close(Pipe[1]);
        Result.Output = "no child process: " + QByteArray(std::strerror(errno));
        return Result;
    }
    if (Child == 0) {
        ::close(Pipe[0]);
        ChildRunDetail::ChildMain(Pipe[1], Work);
    }
    ::close(Pipe[1]);

    // Read the report until the child closes its end or the budget is spent.
    QByteArray Report;
    bool Ended = false;
    char Buffer[65536];
    while (!Ended) {
        const qint64 Left = BudgetMs - Clock.elapsed();
        if (Left <= 0) {
            break;
        }
        pollfd Wait{Pipe[0], POLLIN, 0};
        const int Ready = ::poll(&Wait, 1, static_cast<int>(Left));
        if (Ready < 0 && errno == EINTR) {
            continue;
        }
        if (Ready <= 0) {
            break;
        }
        const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) {
            continue;
        }
        if (Got <= 0) {
            Ended = true;
        } else {
            Report.append(Buffer, Got);
        }
    }
    ::close(Pipe[0]);
    if (!Ended) {
        ::kill(Child, SIGKILL);
    }
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.ElapsedMs = Clock.elapsed();

    const auto HeadSize = static_cast<qsizetype>(1 + sizeof(qint64));
    if (!Ended) {
        Result.Kind = TChildResult::OverBudget;
    } else if (WIFSIGNALED(Status)) {
        Result.Kind = TChildResult::Crashed;
        Result.Signal = WTERMSIG(Status);
    } else if (Report.size() < HeadSize || WEXITSTATUS(Status) != 0) {
        Result.Kind = TChildResult::Crashed;
        Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    } else {
        const char Kind = Report.at(0);
        Result.Kind = Kind == 'R'   ? TChildResult::Returned
                      : Kind == 'E' ? TChildResult::Rejected
                                    : TChildResult::Failed;
        std::memcpy(&Result.PeakGrowthKiB, Report.constData() + 1, sizeof(qint64));
        Result.Output = Report.mid(HeadSize);
    }
    return Result;
}

// A short description of how the work ended, for messages.
inline QByteArray Describe(const TChildResult &Result)
{
    switch (Result.Kind) {
    case TChildResult::Returned:
        return "returned";
    case TChildResult::Rejected:
        return "rejected: " + Result.Output;
    case TChildResult::Failed:
        return "failed with an unexpected exception: " + Result.Output;
    case TChildResult::Crashed:
        return Result.Signal != 0 ? "crashed by signal " + QByteArray::number(Result.Signal) +
                                        " (" + QByteArray(::strsignal(Result.Signal)) + ")"
                                  : "crashed: exit code " + QByteArray::number(Result.ExitCode) +
                                        " " + Result.Output;
    case TChildResult::OverBudget:
        return "over the time budget (" + QByteArray::number(Result.ElapsedMs) + " ms)";
    }
    return QByteArray();
}
