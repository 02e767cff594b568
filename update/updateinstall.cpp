/*
 * Produces the argument lists and the shell script by which a downloaded update takes the
 * program's place. Each path travels as a list element of its own, so spaces and quotes in it need
 * no escaping.
 */
#include "update/updateinstall.h"

#include <QProcess>

namespace gaugeloft::update {

int UpdaterFlags(TMyCheckMode mode)
{
    return mode == cmNormal ? 4 : 4 | 1 | 2;
}

QStringList UpdaterArguments(const QString& package, const QString& executable, const QString& mutex,
                             const QString& archive, int flags)
{
    return {QStringLiteral("/s:") + package, QStringLiteral("/d:") + executable, QStringLiteral("/m:") + mutex,
            QStringLiteral("/z:") + archive, QStringLiteral("/a:%1").arg(flags)};
}

QStringList ReplacementScriptLines(bool withArchive)
{
    QStringList lines {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("# WebUpdate script -- this file is safe to delete!"),
        QStringLiteral("sleep 1"),
        QStringLiteral("chmod --reference=\"$2\" -- \"$1\"; mv -f -- \"$1\" \"$2\""),
    };
    if (withArchive) {
        // The copy goes to ".", so the script must run in the program's folder.
        lines << QStringLiteral("cabextract -q -d \"$5\" \"$4\" && cp -Rf -- \"$5/.\" .")
              << QStringLiteral("sleep 1") << QStringLiteral("rm -rf -- \"$4\" \"$5\"");
    }
    lines << QStringLiteral("sleep 1") << QStringLiteral("nohup \"$2\" \"$3\" >/dev/null 2>&1 &");
    return lines;
}

QByteArray ReplacementScript(bool withArchive)
{
    return ReplacementScriptLines(withArchive).join(u'\n').toUtf8() + '\n';
}

QStringList ScriptArguments(const QString& script, const QString& package, const QString& executable,
                            const QString& archive, const QString& unpackFolder)
{
    // The order is bound to $1 to $5 in the script; the script's own path is $0.
    return {script, package, executable, QStringLiteral("/cleanu;") + script, archive, unpackFolder};
}

QStringList SetupArguments(const QString& setupParams)
{
    // Spaces separate and double quotes group: /log "a b" gives two arguments.
    return QProcess::splitCommand(setupParams);
}

} // namespace gaugeloft::update
