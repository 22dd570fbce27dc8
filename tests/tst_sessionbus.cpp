// Whether a session bus answers before the program lets Qt connect to it: a real bus of the
// test's own, and peers that take the connection and then say nothing, hang up, refuse the
// credentials or send garbage, each on a thread of its own, since the look waits on this one.

#include "desktop/SessionBus.h"
#include "tests/support/TestBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int DeadlineMs = 300;

// A unix socket listening at Path, or -1.
int Listen(const QByteArray &Path)
{
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Where = {};
    Where.sun_family = AF_UNIX;
    qstrncpy(Where.sun_path, Path.constData(), sizeof Where.sun_path);
    if (Socket < 0 ||
        ::bind(Socket, reinterpret_cast<const sockaddr *>(&Where), sizeof Where) != 0 ||
        ::listen(Socket, 4) != 0) {
        if (Socket >= 0) {
            ::close(Socket);
        }
        return -1;
    }
    return Socket;
}

} // namespace

class TstSessionBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

void TstSessionBus::answers_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<bool>("Answers");
    QTest::newRow("a real bus") << "bus" << true;
    QTest::newRow("nothing at the address") << "none" << true;
    QTest::newRow("no unix socket named") << "tcp" << true;
    QTest::newRow("a bus that takes the connection and never answers") << "silent" << false;
    QTest::newRow("a bus that hangs up at once") << "hangup" << true;
    QTest::newRow("a bus that refuses the credentials") << "rejected" << true;
    QTest::newRow("a bus that answers with garbage") << "garbage" << true;
}

// Only a bus that takes the connection and says nothing within the limit counts as silent:
// on every other, Qt's own connection succeeds or fails without waiting.
void TstSessionBus::answers()
{
    QFETCH(QString, Kind);
    QFETCH(bool, Answers);
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    const QByteArray Path = QFile::encodeName(Folder.filePath(QStringLiteral("bus")));
    QByteArray Address = "unix:path=" + Path;
    TTestBus Bus;
    int Listening = -1;
    std::thread Peer;
    if (Kind == QStringLiteral("bus")) {
        if (!TTestBus::Available()) {
            QSKIP("dbus-daemon is not available");
        }
        QVERIFY(Bus.Start());
        Address = Bus.Address().toUtf8();
    } else if (Kind == QStringLiteral("tcp")) {
        Address = "tcp:host=127.0.0.1,port=9";
    } else if (Kind != QStringLiteral("none")) {
        Listening = Listen(Path);
        QVERIFY(Listening >= 0);
    }
    if (Listening >= 0 && Kind != QStringLiteral("silent")) {
        const QByteArray Said = Kind == QStringLiteral("rejected") ? "REJECTED EXTERNAL\r\n"
                                : Kind == QStringLiteral("garbage")
                                    ? "OK 0123\r\n" + QByteArray(64, '\xFF')
                                    : QByteArray();
        Peer = std::thread([Listening, Said] {
            const int Connection = ::accept(Listening, nullptr, nullptr);
            if (Connection >= 0) {
                if (!Said.isEmpty() && ::write(Connection, Said.constData(), Said.size()) < 0) {
                    qWarning("the peer could not answer");
                }
                ::close(Connection);
            }
        });
    }

    QCOMPARE(BusAnswers(Address, DeadlineMs), Answers);
    if (Peer.joinable()) {
        Peer.join();
    }
    if (Listening >= 0) {
        ::close(Listening);
    }
}

QTEST_GUILESS_MAIN(TstSessionBus)
#include "tst_sessionbus.moc"
