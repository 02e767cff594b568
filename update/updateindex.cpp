/*
 * Turns the text of an update index into the one package that suits this copy of the program. A
 * first pass over the parsed elements checks the index version, remembers where the setup and
 * portable elements are and gathers the notes. Then the package is chosen from the remembered
 * positions, so the order of the elements in the file does not affect the preference. Errors in
 * the index leave as exceptions.
 */
#include "update/updateindex.h"

#include "platform/markup/hyperparse.h"
#include "platform/version/versioncompare.h"


#include <algorithm>
#include <cmath>
#include <optional>

namespace gaugeloft::update {

namespace {

// These are compared with item.Name by exact equality, so their letter case must be that of the
// parser's tag names.
const QString kUpdate = QStringLiteral("UPDATE");
const QString kSetup = QStringLiteral("SETUP");
const QString kPortable = QStringLiteral("PORTABLE");
const QString kNotes = QStringLiteral("NOTES");
const QString kNotesEnd = QStringLiteral("/NOTES");

double CreatedDate(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Empty text and words fail the conversion; "inf" and "nan" pass it and are stopped by
    // isfinite.
    if (!ok || !std::isfinite(value))
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    // the days of the years 1 to 9999, so that any day count made of it is a number
    return std::clamp(value, -693593.0, 2958465.0);
}

void ReadPackage(const THtmlInfo& element, bool portable, UpdateIndex& index)
{
    index.File = element.ParamValue(QStringLiteral("file"));
    index.Version = element.ParamValue(QStringLiteral("version"));
    index.Archive = element.ParamValue(QStringLiteral("deploy"));
    bool ok = false;
    const qint32 size = element.ParamValue(QStringLiteral("size")).toInt(&ok, 10);
    if (ok)
        index.Size = size;
    // The claim takes a positive size only: -5, text, or a number above 2147483647, which toInt
    // refuses, becomes 0 here.
    index.FileClaim = {ok && size > 0 ? size : 0, element.ParamValue(QStringLiteral("sha256")),
                       element.ParamValue(QStringLiteral("signature"))};
    index.ArchiveClaim = {0, element.ParamValue(QStringLiteral("deploysha256")),
                          element.ParamValue(QStringLiteral("deploysignature"))};
    index.Found = !index.File.isEmpty() && !index.Version.isEmpty();
    index.Portable = portable;
}

// Blanks and control characters off both ends.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString IndexUrl(const QString& updatesRoot, const QString& indexName, const QString& applicationTitle)
{
    // "My App_2" becomes "My-App-2.xml". No slash is added, so the updates root must end with its
    // own.
    QString name = indexName.isEmpty() ? applicationTitle : indexName;
    name.replace(u' ', u'-').replace(u'_', u'-');
    return updatesRoot + name + QStringLiteral(".xml");
}

UpdateIndex ReadUpdateIndex(const QString& text, TMyUpdateMode mode, bool installedCopy)
{
    THyperParse parser;
    parser.Parse(text);
    UpdateIndex index;
    std::optional<size_t> setup;
    std::optional<size_t> portable;
    bool inNotes = false;
    const std::vector<THtmlInfo>& items = parser.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const THtmlInfo& item = items[i];
        // Positions are overwritten as the loop goes on, so the last setup or portable element of
        // the file counts.
        if (item.IsTag && item.Name == kUpdate) {
            if (item.ParamValue(QStringLiteral("version")) != QStringLiteral("1.0"))
                throw IndexError("Invalid or unsupported Index version specified");
            index.Created = CreatedDate(item.ParamValue(QStringLiteral("created")));
        } else if (item.IsTag && item.Name == kSetup && mode != umPortable) {
            setup = i;
        } else if (item.IsTag && item.Name == kPortable && mode != umSetup) {
            portable = i;
        } else if (item.IsTag && item.Name == kNotes) {
            inNotes = true;
        } else if (item.IsTag && item.Name == kNotesEnd) {
            inNotes = false;
        } else if (inNotes) {
            // The parser has split the notes' markup, so tags get their angle brackets back.
            index.Notes += item.IsTag ? QLatin1Char('<') + item.Text + QLatin1Char('>') : item.Text;
        }
    }
    index.Notes = TrimBlanks(index.Notes);

    // The copy's own kind comes first. An installed copy in umAuto whose index has just a portable
    // element passes the first three tests and takes that one in the fourth; in umSetup or
    // umPortable a copy of the other kind gets nothing.
    if (setup && installedCopy)
        ReadPackage(items[*setup], false, index);
    if (portable && !installedCopy)
        ReadPackage(items[*portable], true, index);
    if (mode == umAuto && !index.Found && setup)
        ReadPackage(items[*setup], false, index);
    if (mode == umAuto && !index.Found && portable)
        ReadPackage(items[*portable], true, index);
    // Later steps test Archive alone, so a setup program must not carry one.
    if (!index.Portable) {
        index.Archive.clear();
        index.ArchiveClaim = {};
    }
    return index;
}

} // namespace gaugeloft::update
