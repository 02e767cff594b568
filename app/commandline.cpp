/*
 * Reads the command line before QApplication exists and decides whether the program goes on: an
 * exit code means end now, nothing means start. The arguments run through a QCommandLineParser
 * that knows help, version and a table of Qt's own options, so a Qt option passes here and stays
 * in argv for QApplication to act on. What is printed goes through one helper, which also settles
 * the exit code. argv is only read, so the caller can hand the same array to Qt afterwards.
 */
#include "app/commandline.h"

#include "platform/nativepath.h"
#include "platform/version/versioninfo.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace gaugeloft {

namespace {

// Nothing ties this text to kQtOptions or to the code that reads the variables, so a new option or
// variable has to be added here by hand.
constexpr const char* kHelp =
    "Usage: gaugeloft [-h | --help] [-v | --version]\n"
    "\n"
    "A desktop dashboard for hardware sensors. Only one copy runs per user: starting\n"
    "another shows the running copy's window, waits up to 10 seconds for it to end and\n"
    "otherwise exits with code 1.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help, then exit\n"
    "  -v, --version  print the program's name and version, then exit\n"
    "Qt's own options (-platform, -style, -reverse, ...) are handed to Qt; any other\n"
    "option is an error (exit code 2).\n"
    "\n"
    "Environment:\n"
    "  GAUGELOFT_SENSOR_FILE  show the sensors of this JSON snapshot file, read again every\n"
    "                         second, instead of the provider chosen in the options\n"
    "  GAUGELOFT_DEMO_TILES   fill an empty dashboard with this many tiles (demonstrations)\n"
    "  GAUGELOFT_UPDATES_ROOT\n"
    "                         where the web update looks for its index and packages (an\n"
    "                         http or https address; a mirror, or a test server)\n"
    "  GAUGELOFT_UPDATES_KEY  the public key downloaded updates must be signed with, instead\n"
    "                         of the built-in one (base64 of a 32-byte Ed25519 key)\n"
    "  GAUGELOFT_X11_SHM      1: on X11, send the window's pixels through shared memory\n"
    "                         (by default they go over the connection)\n"
    "  http_proxy, all_proxy, https_proxy\n"
    "                         the proxy of the web update when its proxy is automatic\n"
    "  SSL_CERT_FILE          certificate authorities trusted besides the system's\n"
    "  COMPUTERNAME           the computer name of the title strip and the dashboard file\n"
    "                         (default: the host name)\n"
    "  XDG_CONFIG_HOME        where the settings and the dashboard file are kept\n"
    "                         (default: ~/.config)\n"
    "  XDG_STATE_HOME         where the log of readings is kept (default: ~/.local/state)\n"
    "  HOME                   the home folder, for ~/.config and ~/.local/state\n"
    "  XDG_RUNTIME_DIR        where the single-instance lock is kept (default: a folder\n"
    "                         gaugeloft-<uid> of your own in the temporary folder)\n"
    "  TMPDIR                 the temporary folder: the web update's downloads, and the\n"
    "                         lock without XDG_RUNTIME_DIR (default: /tmp)\n"
    "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM\n"
    "                         the desktop session; the program starts only with one of them\n";

// Options QApplication takes for itself, with whether they take a value.
struct QtOption {
    const char* name;
    // True makes the parser take the next argument as the value. With a wrong false, the value of
    // "-style fusion" would count as a positional argument.
    bool value;
};
// A Qt option missing from this table is reported as unknown and ends the program with code 2,
// even though Qt itself would take it.
constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},      {"qwindowtitle", true},  {"display", true},
    {"style", true},         {"stylesheet", true},         {"session", true},       {"reverse", false},
    {"widgetcount", false},  {"nograb", false},            {"dograb", false},       {"sync", false},
};

// The text may sit in stdio's buffer until the flush, so the flush decides: a version written to a
// full disk ends with 1, not 0.
int Print(std::FILE* stream, const QByteArray& text, int code)
{
    std::fputs(text.constData(), stream);
    return std::fflush(stream) == 0 ? code : 1;
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char** argv)
{
    QStringList arguments;
    // The program's name stays in as the first item, because parse() skips that one.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // parse() below just records an error, where process() would print it and end the program with
    // a code of its own.
    QCommandLineParser parser;
    // "-platform" as Qt writes it, and "-h", "-v" as the short ones
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption& option : kQtOptions) {
        // A non-empty value name is what tells the parser that a value follows. The word itself is
        // not shown, as the help text is kHelp.
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString(),
                                            option.value ? QStringLiteral("value") : QString()));
    }
    // positional arguments, such as the "/cleanu;<script>" of a restart after an update, go on
    if (!parser.parse(arguments)) {
        return Print(stderr,
                     QStringLiteral("gaugeloft: %1\nTry 'gaugeloft --help' for more information.\n")
                         .arg(parser.errorText())
                         .toLocal8Bit(),
                     2);
    }
    // Tested after the parse error and before the version: "-v -h" prints the help alone, and "-h
    // --bogus" is an error.
    if (parser.isSet(help))
        return Print(stdout, kHelp, 0);
    if (parser.isSet(version)) {
        const QString fileVersion =
            update::GetVersionInfoValue(platform::ExecutablePath(), QStringLiteral("FileVersion"));
        return Print(stdout, QStringLiteral("Gaugeloft %1\n").arg(fileVersion).toUtf8(), 0);
    }
    return std::nullopt;
}

} // namespace gaugeloft
