// The reference for the cost comparison: the least a Qt tray program can be. A tray icon with
// a plain icon and a timer of minutes whose ticks do nothing, and nothing else.

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare-tray"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The interval in minutes, 1 to 60, as the first argument; 1 without one.
    int Minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1;
    Minutes = qBound(1, Minutes, 60);

    QPixmap Picture(32, 32);
    Picture.fill(QColor(0x1f, 0x5f, 0xb0));
    QSystemTrayIcon Icon{QIcon(Picture)};
    Icon.show();

    QTimer Timer;
    Timer.setInterval(std::chrono::minutes(Minutes));
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [] {});
    Timer.start();

    return QApplication::exec();
}
