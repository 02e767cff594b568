#include "update/net/webclient.h"

#include "support/scopedenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace gaugeloft::update {
namespace {

using testing::ScopedEnv;

// Reads the trust file in a thread of its own, so that a read that blocks fails the test
// instead of hanging it: a writer is then opened on the FIFO to let the reader go.
QByteArray ReadWithin(const QString& fifoToRelease, bool* inTime)
{
    auto read = std::async(std::launch::async, [] { return ReadTrustFile(); });
    *inTime = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!*inTime && !fifoToRelease.isEmpty()) {
        const int writer = ::open(QFile::encodeName(fifoToRelease).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return read.get();
}

TEST(TrustFile, OnlyARegularFileWithinTheCapIsRead)
{
    QTemporaryDir dir;
    const QByteArray pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    const QString small = dir.filePath(QStringLiteral("small.pem"));
    const QString atCap = dir.filePath(QStringLiteral("atcap.pem"));
    const QString large = dir.filePath(QStringLiteral("large.pem"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.pem"));
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    ASSERT_TRUE(write(small, pem));
    ASSERT_TRUE(write(atCap, pem + QByteArray(kMostTrustFileBytes - pem.size(), '\n')));
    ASSERT_TRUE(write(large, pem + QByteArray(kMostTrustFileBytes - pem.size() + 1, '\n')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        const char* name;
        QString path;
        QByteArray expected;
    } cases[] = {
        {"a small file", small, pem},
        {"a file at the cap", atCap, pem + QByteArray(kMostTrustFileBytes - pem.size(), '\n')},
        {"a file past the cap", large, {}},
        {"a FIFO without a writer", fifo, {}},
        {"a folder", dir.path(), {}},
        {"a missing file", dir.filePath(QStringLiteral("none.pem")), {}},
        {"unset", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("SSL_CERT_FILE", c.path.isNull() ? QByteArray() : QFile::encodeName(c.path));
        bool inTime = false;
        const QByteArray data = ReadWithin(fifo, &inTime);
        EXPECT_TRUE(inTime) << "the read waited on the file";
        EXPECT_EQ(data.size(), c.expected.size());
        EXPECT_TRUE(data == c.expected);
    }
}

} // namespace
} // namespace gaugeloft::update
