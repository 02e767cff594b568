#include "update/packagecheck.h"
#include "update/updateindex.h"
#include "signingkey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gaugeloft::update {
namespace {

using testing::SigningKey;

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

TEST(PackageCheck, TheTrustedKeyIsThirtyTwoBytesOfBase64)
{
    const SigningKey key;
    bool valid = false;
    EXPECT_EQ(DecodePublicKey(QString::fromLatin1(key.PublicBase64()), &valid), key.Public());
    EXPECT_TRUE(valid);
    EXPECT_TRUE(DecodePublicKey(QString(), &valid).isEmpty());
    EXPECT_TRUE(valid) << "no key is a valid choice";
    for (const char* wrong : {"AAAA", "not base64 at all!", "qBXgCqyiiT9nekFFcndebzuDw0ZbWeagrqvmZP8VBdc=AAAA"}) {
        EXPECT_TRUE(DecodePublicKey(QString::fromLatin1(wrong), &valid).isEmpty()) << wrong;
        EXPECT_FALSE(valid) << wrong;
    }
}

// What a downloaded file must be, case by case: the index's claims made from the real file
// unless the case changes one of them.
TEST(PackageCheck, AFileIsUsedOnlyWhenCompleteAndAsSigned)
{
    const SigningKey key;
    const SigningKey stranger;
    const QByteArray package = QByteArray("#!/bin/sh\necho new\n").repeated(100);
    const QByteArray digest = Sha256Of(package).toHex();
    const QString signature = QString::fromLatin1(key.Sign(package).toBase64());
    const QString otherFilesSignature = QString::fromLatin1(key.Sign(package + "x").toBase64());
    const QString strangersSignature = QString::fromLatin1(stranger.Sign(package).toBase64());
    const QString notSigned = QStringLiteral("The downloaded update is not signed by Marrowind, so it was not installed.");

    struct Case {
        const char* name;
        QByteArray received;
        FileClaims claims;
        bool withKey;
        QString expected;  // empty: accepted
    };
    const qint64 size = package.size();
    const Case cases[] = {
        {"signed and whole", package, {size, QString::fromLatin1(digest), signature}, true, {}},
        {"digest only, no key", package, {size, QString::fromLatin1(digest), {}}, false, {}},
        {"nothing claimed, no key", package, {}, false, {}},
        {"empty", {}, {}, false, QStringLiteral("The update server sent an empty file instead of the update.")},
        {"shorter than the index says", package.left(500), {size, {}, {}}, false,
         QStringLiteral("The downloaded update has 500 bytes instead of the %1 the update index names.").arg(size)},
        {"longer", package + "<html>", {size, {}, {}}, false,
         QStringLiteral("The downloaded update has %1 bytes instead of the %2 the update index names.").arg(size + 6).arg(size)},
        {"wrong digest", package, {size, QString::fromLatin1(Sha256Of("other").toHex()), signature}, true,
         QStringLiteral("The downloaded update is damaged: its SHA-256 digest differs from the one the update index names.")},
        {"malformed digest", package, {size, QStringLiteral("12ab"), signature}, true,
         QStringLiteral("The update index names no valid SHA-256 digest for the update.")},
        {"one byte flipped", QByteArray(package).replace(7, 1, "X"), {size, {}, signature}, true, notSigned},
        {"unsigned with a key", package, {size, QString::fromLatin1(digest), {}}, true, notSigned},
        {"signature of another file", package, {size, {}, otherFilesSignature}, true, notSigned},
        {"signed by another key", package, {size, {}, strangersSignature}, true, notSigned},
        {"signature not base64", package, {size, {}, QStringLiteral("@@@@")}, true, notSigned},
        {"signature too short", package, {size, {}, QString::fromLatin1(QByteArray(32, 'x').toBase64())}, true, notSigned},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteFile(path, c.received));
        EXPECT_EQ(CheckDownloadedFile(path, c.claims, c.withKey ? key.Public() : QByteArray()), c.expected);
    }
}

// A release signed the documented way: scripts/sign-update's attributes pasted into an index
// are read and pass; the same file with a byte changed does not.
TEST(PackageCheck, TheSigningScriptsAttributesPassTheCheck)
{
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "openssl is installed by scripts/test";
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("release-key.pem");
    QProcess openssl;
    openssl.start("openssl", {"genpkey", "-algorithm", "ed25519", "-out", keyFile});
    ASSERT_TRUE(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    openssl.start("openssl", {"pkey", "-in", keyFile, "-pubout", "-outform", "DER"});
    ASSERT_TRUE(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    const QByteArray publicKey = openssl.readAllStandardOutput().right(32);

    const QString package = folder.filePath("gaugeloft 3.0");  // a blank in the name
    const QByteArray content = QByteArray("new program ").repeated(1000);
    ASSERT_TRUE(WriteFile(package, content));
    QProcess sign;
    sign.start("bash", {QStringLiteral(GAUGELOFT_SOURCE_DIR "/scripts/sign-update"), package, keyFile});
    ASSERT_TRUE(sign.waitForFinished(20000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    const QByteArray attributes = sign.readAllStandardOutput().trimmed();

    const UpdateIndex index = ReadUpdateIndex(
        QString::fromLatin1("<update version=1.0 created=45123.5><portable file=gaugeloft-3.0 version=3.0.0.0 "
                            + attributes + "></update>"),
        umAuto, false);
    ASSERT_TRUE(index.Found);
    EXPECT_EQ(index.FileClaim.Size, content.size());
    EXPECT_EQ(CheckDownloadedFile(package, index.FileClaim, publicKey), QString());

    ASSERT_TRUE(WriteFile(package, QByteArray(content).replace(100, 1, "#")));
    EXPECT_FALSE(CheckDownloadedFile(package, index.FileClaim, publicKey).isEmpty());
}

TEST(PackageCheck, TheIndexCarriesClaimsForThePackageAndItsArchive)
{
    const UpdateIndex index = ReadUpdateIndex(
        "<update version=1.0 created=45123.5><portable file=app version=3.0 size=12 sha256=AB signature=\"c+/d=\" "
        "deploy=extras.cab deploysha256=ef deploysignature=\"gh\"></update>",
        umPortable, false);
    EXPECT_EQ(index.FileClaim.Size, 12);
    EXPECT_EQ(index.FileClaim.Sha256, "AB");
    EXPECT_EQ(index.FileClaim.Signature, "c+/d=");
    EXPECT_EQ(index.ArchiveClaim.Size, 0) << "the index names no size for the archive";
    EXPECT_EQ(index.ArchiveClaim.Sha256, "ef");
    EXPECT_EQ(index.ArchiveClaim.Signature, "gh");

    const UpdateIndex setup = ReadUpdateIndex(
        "<update version=1.0 created=45123.5><setup file=s.sh version=3.0 deploy=x deploysha256=ef></update>", umAuto, true);
    EXPECT_TRUE(setup.ArchiveClaim.Sha256.isEmpty()) << "a setup program has no archive";
}

} // namespace
} // namespace gaugeloft::update
