// A snapshot file that cannot serve says what is wrong with it, with its path: missing,
// unreadable, not JSON, or without the lists it should hold.

#include "sources/snapshotsource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace gaugeloft::sources;

namespace {

struct ProblemCase {
    const char* label;
    // makes what stands at `path`
    std::function<void(const QString& path)> make;
    QString expected;  // %1 is the path
};

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

const ProblemCase kCases[] = {
    {"missing", [](const QString&) {}, QStringLiteral("The sensor file %1 does not exist.")},
    {"unreadable: a folder", [](const QString& path) { QDir().mkpath(path); },
     QStringLiteral("The sensor file %1 cannot be read: ")},
    {"unreadable: too large",
     [](const QString& path) { WriteFile(path, QByteArray(SnapshotSource::kMaxFileBytes + 1, ' ')); },
     QStringLiteral("The sensor file %1 cannot be read: File too large")},
    {"not JSON", [](const QString& path) { WriteFile(path, "Hardware: none\n"); },
     QStringLiteral("The sensor file %1 is not JSON: ")},
    {"empty", [](const QString& path) { WriteFile(path, ""); },
     QStringLiteral("The sensor file %1 is empty; it should hold a JSON document.")},
    {"JSON but no object", [](const QString& path) { WriteFile(path, "[1, 2]"); },
     QStringLiteral("The sensor file %1 holds no JSON object")},
    {"no hardware list", [](const QString& path) { WriteFile(path, R"({"Sensor": []})"); },
     QStringLiteral("The sensor file %1 has no \"Hardware\" list.")},
};

TEST(SnapshotProblem, EnumerationTellsWhatIsWrongWithTheFile)
{
    for (const ProblemCase& c : kCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("live sensors.json"));
        c.make(path);
        SnapshotSource source(path);
        SourceObjectSet out;
        EXPECT_FALSE(source.Enumerate(kHardwareClass, out));
        const QString expected = c.expected.arg(path);
        EXPECT_TRUE(source.Problem().startsWith(expected))
            << source.Problem().toStdString() << "\nexpected: " << expected.toStdString();
        EXPECT_FALSE(source.Problem().contains(QStringLiteral("Hardware Monitoring tool")));
    }
}

TEST(SnapshotProblem, TheRefresherTellsTheSameAndAGoodFileClearsIt)
{
    for (const ProblemCase& c : kCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sensors.json"));
        c.make(path);
        SnapshotSource source(path);
        const auto refresher = source.CreateRefresher();
        ASSERT_EQ(refresher->AddEnum(kHardwareClass), 1);
        EXPECT_THROW(refresher->Refresh(), SourceError);
        EXPECT_TRUE(source.Problem().startsWith(c.expected.arg(path))) << source.Problem().toStdString();

        QFile::remove(path);
        QDir(path).removeRecursively();
        WriteFile(path, R"({"Hardware": [{"Name": "CPU", "Identifier": "/cpu", "Parent": "", "HardwareType": "CPU"}],
                            "Sensor": []})");
        refresher->Refresh();
        EXPECT_EQ(source.Problem(), QString());
        SourceObjectSet out;
        EXPECT_TRUE(source.Enumerate(kSensorClass, out));
        EXPECT_EQ(source.Problem(), QString());
    }
}

TEST(SnapshotProblem, AFileWithoutHardwareSaysSo)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty.json"));
    WriteFile(path, R"({"Hardware": [], "Sensor": []})");
    SnapshotSource source(path);
    SourceObjectSet out;
    EXPECT_TRUE(source.Enumerate(kHardwareClass, out));
    EXPECT_EQ(source.Problem(), QStringLiteral("The sensor file %1 lists no hardware.").arg(path));
}

} // namespace
