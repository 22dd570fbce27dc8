#pragma once

#include <QByteArray>

#include <optional>

// The command line's answer before anything starts: the program takes no arguments of its
// own but --help and --version, and passes Qt's own options (-platform, -display, -style,
// -session and the others) to Qt unread.
struct TCommandLineAnswer
{
    // Not set: start the program. Otherwise end with this status without starting it.
    std::optional<int> ExitCode;
    QByteArray Output; // for the standard output
    QByteArray Error;  // for the standard error output
};

// Reads the arguments after the program name, in their order: "--help" gives the usage text
// and status 0, "--version" "tarvolink-notify <version>" and 0, whichever comes first;
// anything else that is not Qt's gives an error naming it and status 2. Needs no
// application object, no display and no file.
TCommandLineAnswer ReadCommandLine(int argc, const char *const *argv);

// Prints the answer of ReadCommandLine for the process's arguments; its status when the
// program is not to start, 1 when the answer could not be written.
std::optional<int> AnswerCommandLine(int argc, const char *const *argv);
