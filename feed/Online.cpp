// The connection test reads the kernel's routing tables directly: asking a desktop network
// service instead would keep its libraries and threads in the program for the whole run.

#include "feed/Download.h"

#include <QFile>
#include <QList>

namespace {

constexpr unsigned RouteUp = 0x0001;
constexpr unsigned RouteReject = 0x0200;

// Calls Row with the blank-separated fields of every line of Table.
template <typename F> bool AnyRow(const QByteArray &Table, F &&Row)
{
    for (const QByteArray &Line : Table.split('\n')) {
        const QList<QByteArray> Fields = Line.simplified().split(' ');
        if (Row(Fields)) {
            return true;
        }
    }
    return false;
}

bool Usable(const QByteArray &Flags, const QByteArray &Interface)
{
    bool Ok = false;
    const unsigned Value = Flags.toUInt(&Ok, 16);
    return Ok && (Value & RouteUp) != 0 && (Value & RouteReject) == 0 && Interface != "lo";
}

bool IsZero(const QByteArray &Hex)
{
    return !Hex.isEmpty() && Hex.count('0') == Hex.size();
}

// Reads a table of /proc/net; a null array when it cannot be read.
QByteArray ReadTable(const QString &FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QByteArray Table = File.readAll();
    if (Table.isNull()) {
        Table = QByteArray("");
    }
    return Table;
}

} // namespace

bool HasDefaultRoute(const QByteArray &Ipv4Routes, const QByteArray &Ipv6Routes)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const bool Ipv4 = AnyRow(Ipv4Routes, [](const QList<QByteArray> &F) {
        return F.size() >= 8 && IsZero(F[1]) && IsZero(F[7]) && Usable(F[3], F[0]);
    });
    // Destination PrefixLength Source SourcePrefixLength NextHop Metric RefCnt Use Flags Iface
    const bool Ipv6 = AnyRow(Ipv6Routes, [](const QList<QByteArray> &F) {
        return F.size() >= 10 && IsZero(F[0]) && F[1] == "00" && Usable(F[8], F[9]);
    });
    return Ipv4 || Ipv6;
}

bool IsOnline()
{
    const QByteArray Ipv4 = ReadTable(QStringLiteral("/proc/net/route"));
    const QByteArray Ipv6 = ReadTable(QStringLiteral("/proc/net/ipv6_route"));
    if (Ipv4.isNull() && Ipv6.isNull()) {
        return true;
    }
    return HasDefaultRoute(Ipv4, Ipv6);
}
