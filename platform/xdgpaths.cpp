#include "platform/xdgpaths.h"

#include "platform/nativepath.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace gaugeloft::platform {

namespace {

// The folder an XDG variable names when it is an absolute path, else `fallback` in the home folder.
QString XdgFolder(const char* variable, const QString& fallback)
{
    const QString xdg = PathFromNative(qgetenv(variable));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = PathFromNative(qgetenv("HOME"));
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = PathFromNative(QByteArray(pw->pw_dir));
    }
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

} // namespace

QString ConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString StateHome()
{
    return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

} // namespace gaugeloft::platform
