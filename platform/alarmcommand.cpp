#include "platform/alarmcommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace gaugeloft::platform {

bool SplitCommandLine(const QString& line, QStringList* words)
{
    words->clear();
    QString word;
    bool inWord = false;
    enum { Plain, Single, Double } quote = Plain;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quote == Single) {
            if (c == u'\'')
                quote = Plain;
            else
                word += c;
        } else if (quote == Double) {
            if (c == u'"')
                quote = Plain;
            else if (c == u'\\' && i + 1 < line.size() && (line[i + 1] == u'"' || line[i + 1] == u'\\'))
                word += line[++i];
            else
                word += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words->append(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == u'\'')
                quote = Single;
            else if (c == u'"')
                quote = Double;
            else if (c == u'\\' && i + 1 < line.size())
                word += line[++i];
            else
                word += c;
        }
    }
    if (inWord)
        words->append(word);
    return quote == Plain;
}

bool RunAlarmCommand(const QString& line, const EnvironmentPairs& environment, QString* error)
{
    QStringList words;
    if (!SplitCommandLine(line, &words)) {
        if (error)
            *error = QStringLiteral("The command has an unclosed quote: %1").arg(line);
        return false;
    }
    if (words.isEmpty()) {
        if (error)
            *error = QStringLiteral("The command is empty.");
        return false;
    }
    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = QStringLiteral("Cannot start %1: %2").arg(process.program(), process.errorString());
    return false;
}

} // namespace gaugeloft::platform
