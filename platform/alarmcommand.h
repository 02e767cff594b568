#pragma once

// The user's command for an alarm, started without a shell: the line is split into a program
// and its arguments as a shell would split words (quotes group, nothing is expanded), and the
// reading is passed in the environment, never in the line. The command runs detached, its
// input and output go nowhere and its exit is not waited for.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace gaugeloft::platform {

using EnvironmentPairs = QList<QPair<QString, QString>>;

// The words of a command line as a POSIX shell splits them, with nothing expanded: blanks
// separate words, 'single quotes' keep everything, "double quotes" keep all but \" and \\,
// a backslash outside quotes keeps the next character. False for an unclosed quote.
bool SplitCommandLine(const QString& line, QStringList* words);

// False with the reason when nothing could be started (an empty line, no such program).
bool RunAlarmCommand(const QString& line, const EnvironmentPairs& environment, QString* error);

} // namespace gaugeloft::platform
