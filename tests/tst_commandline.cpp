/*
 * Runs lists of arguments through ReadCommandLine and compares the exit status and both output
 * texts with what each row expects. The reader goes from left to right: Qt's own options are
 * passed over together with their values, and the first option of the program or the first mistake
 * decides the answer. An answer without an exit code means that the program starts, and then both
 * texts are empty. Help and version end with status 0 and write to the standard output; mistakes
 * end with 2 and write to the error output.
 */
#include "app/CommandLine.h"

#include <QRegularExpression>
#include <QTest>

#include <vector>

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

// Each row: the arguments after the program name; the exit status, or -1 when the program
// is to start; patterns of the standard output and the standard error output.
void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString None = QStringLiteral("^$");
    const QString Usage =
        QStringLiteral("^Использование: tarvolink-notify \\[--help \\| --version\\]\\n"
                       "(.*\\n)*  -h, --help .*\\n  --version .*\\n(.*\\n)*$");
    const QString Version = QStringLiteral("^tarvolink-notify \\d+\\.\\d+\\.\\d+\\n$");
    // The argument becomes part of a pattern, so it is escaped; otherwise the dot in "проекты.txt"
    // would match any character.
    const auto Unknown = [](const QString &Argument) {
        return QStringLiteral("^tarvolink-notify: неизвестный параметр «%1»\\n"
                              "Справка: tarvolink-notify --help\\n$")
            .arg(QRegularExpression::escape(Argument));
    };

    QTest::newRow("none: start") << QStringList() << -1 << None << None;
    QTest::newRow("help") << QStringList{"--help"} << 0 << Usage << None;
    QTest::newRow("help, short") << QStringList{"-h"} << 0 << Usage << None;
    QTest::newRow("short help after Qt's options")
        << QStringList{"-style", "fusion", "-h"} << 0 << Usage << None;
    // "-title" takes the next argument as its value, so "-h" is used up here and never looked at
    // as an option.
    QTest::newRow("a Qt option's value that reads -h is not ours")
        << QStringList{"-title", "-h"} << -1 << None << None;
    QTest::newRow("short help with more letters")
        << QStringList{"-hv"} << 2 << None << Unknown("-hv");
    QTest::newRow("h with two dashes") << QStringList{"--h"} << 2 << None << Unknown("--h");
    QTest::newRow("version") << QStringList{"--version"} << 0 << Version << None;
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << None << Unknown("--frobnicate");
    QTest::newRow("ours with one dash") << QStringList{"-help"} << 2 << None << Unknown("-help");
    QTest::newRow("ours with a value")
        << QStringList{"--help=all"} << 2 << None << Unknown("--help=all");
    QTest::newRow("a word") << QStringList{"проекты.txt"} << 2 << None << Unknown("проекты.txt");
    QTest::newRow("a lone dash") << QStringList{"-"} << 2 << None << Unknown("-");
    // Mixes the forms Qt's options come in: one dash or two, the value as the next argument or
    // after an equals sign, and options such as "-reverse" that take no value. A wrong guess about
    // a value would make "fusion" or "1a2b" an unknown word.
    QTest::newRow("Qt's options go to Qt") << QStringList{"-style",
                                                          "fusion",
                                                          "--platform",
                                                          "xcb",
                                                          "-reverse",
                                                          "-session",
                                                          "1a2b",
                                                          "-stylesheet=a.qss",
                                                          "--qmljsdebugger=port:3768",
                                                          "-nograb"}
                                           << -1 << None << None;
    QTest::newRow("a Qt option's value is not read as ours")
        << QStringList{"-qwindowtitle", "--help", "-display", ":1"} << -1 << None << None;
    QTest::newRow("a Qt option without its value")
        << QStringList{"-style", "fusion", "-display"} << 2 << None
        << "^tarvolink-notify: параметру «-display» нужно значение\\n"
           "Справка: tarvolink-notify --help\\n$";
    QTest::newRow("after Qt's options")
        << QStringList{"-platform", "xcb", "--version"} << 0 << Version << None;
    // Reading stops at "--version", so neither the help nor the unknown option after it has any
    // effect. The next row turns the order round and the mistake wins.
    QTest::newRow("the first answer counts")
        << QStringList{"--version", "--help", "--bogus"} << 0 << Version << None;
    QTest::newRow("a mistake before an answer")
        << QStringList{"--bogus", "--help"} << 2 << None << Unknown("--bogus");
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // Bytes owns the text that the pointers in Argv lead to. It is filled completely before any
    // pointer is taken and must outlive the call.
    std::vector<QByteArray> Bytes{QByteArrayLiteral("/usr/bin/tarvolink-notify")};
    for (const QString &Argument : arguments)
        Bytes.push_back(Argument.toUtf8());
    std::vector<const char *> Argv;
    for (const QByteArray &Argument : Bytes)
        Argv.push_back(Argument.constData());
    // The list ends with a null pointer as in main, and the count passed below leaves it out.
    Argv.push_back(nullptr);

    const TCommandLineAnswer Answer = ReadCommandLine(int(Bytes.size()), Argv.data());
    QCOMPARE(Answer.ExitCode.value_or(-1), status);
    const QString Output = QString::fromUtf8(Answer.Output);
    const QString Error = QString::fromUtf8(Answer.Error);
    QVERIFY2(QRegularExpression(output).match(Output).hasMatch(), qPrintable(Output));
    QVERIFY2(QRegularExpression(error).match(Error).hasMatch(), qPrintable(Error));
}

// No application object is made, so ReadCommandLine has to work without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
