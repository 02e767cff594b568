/*
 * Decides whether a downloaded file passes its size, SHA-256 and Ed25519 checks.
 * CheckDownloadedFile runs the cheap length tests before it reads the content, and it stops at the
 * first failure with a message; an empty string means the file passed. The digest is compared only
 * when the index names one, and the signature only when a public key is given. Malformed claims
 * decode to empty and are then turned down, not treated as absent.
 */
#include "update/packagecheck.h"


#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace gaugeloft::update {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;
constexpr int kDigestBytes = 32;

const QString kNotSigned = QStringLiteral("The downloaded update is not signed by Marrowind, so it was not installed.");

// Any character outside the Base64 alphabet fails the whole text instead of being skipped. An
// empty text decodes successfully to no bytes, so callers must also test the length or emptiness.
QByteArray FromBase64Strict(const QString& text, bool* ok)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *ok = static_cast<bool>(decoded);
    return decoded ? *decoded : QByteArray();
}

// The digest as the index writes it: 64 hex digits, either case. Empty when malformed.
QByteArray DigestFromHex(const QString& text)
{
    const QString hex = text.trimmed();
    if (hex.size() != 2 * kDigestBytes)
        return {};
    for (QChar c : hex) {
        // fromHex would skip a letter such as g and return a shorter digest, so the text is
        // refused before it gets there.
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return {};
    }
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

QByteArray DecodePublicKey(const QString& text, bool* valid)
{
    bool ok = false;
    const QByteArray key = FromBase64Strict(text, &ok);
    const bool isKey = ok && key.size() == kKeyBytes;
    // Empty text is valid and means no key, while a key of 31 bytes is invalid. Both return an
    // empty array, so only this flag tells them apart.
    if (valid)
        *valid = text.trimmed().isEmpty() || isKey;
    return isKey ? key : QByteArray();
}

QByteArray Sha256Of(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On failure the empty result cannot equal a 32-byte digest, so the comparison in
    // CheckDownloadedFile fails as well.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

bool Ed25519Verifies(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature)
{
    // OpenSSL is given the fixed lengths 32 and 64 below, so a shorter array would be read past
    // its end.
    if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()), kKeyBytes),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest type stays null because Ed25519 does its own hashing, and OpenSSL accepts no
    // separate digest for it.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match. A wrong signature gives 0 and an error may be negative, so testing for
    // nonzero would accept errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            kSignatureBytes, reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size()))
        == 1;
}

QString CheckDownloadedFile(const QString& path, const FileClaims& claims, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read the downloaded file %1: %2").arg(path, file.errorString());
    const qint64 size = file.size();
    // This also keeps a zero length away from the mapping below, which cannot map an empty range.
    if (size <= 0)
        return QStringLiteral("The update server sent an empty file instead of the update.");
    if (claims.Size > 0 && size != claims.Size)
        return QStringLiteral("The downloaded update has %1 bytes instead of the %2 the update index names.")
            .arg(size)
            .arg(claims.Size);
    const bool wantsDigest = !claims.Sha256.isEmpty();
    const bool wantsSignature = !publicKey.isEmpty();
    // With neither a digest nor a key there is nothing to compute, and the length tests above are
    // the whole check.
    if (!wantsDigest && !wantsSignature)
        return QString();

    // the whole file at once: Ed25519 signs the message itself, not a digest of it
    const uchar* mapped = file.map(0, size);
    // fromRawData does not copy: the array points into the mapping, which lasts only while the
    // file object does. If mapping fails, the content is read into memory instead.
    const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size) : file.readAll();
    // A mapped array always has the full size, so this catches a readAll that came up short.
    if (data.size() != size)
        return QStringLiteral("Could not read the downloaded file %1: %2").arg(path, file.errorString());
    if (wantsDigest) {
        const QByteArray expected = DigestFromHex(claims.Sha256);
        if (expected.isEmpty())
            return QStringLiteral("The update index names no valid SHA-256 digest for the update.");
        if (Sha256Of(data) != expected)
            return QStringLiteral("The downloaded update is damaged: its SHA-256 digest differs from the one "
                                  "the update index names.");
    }
    if (wantsSignature) {
        bool ok = false;
        const QByteArray signature = FromBase64Strict(claims.Signature, &ok);
        // A missing, undecodable or wrong signature gives the same message. The signature is
        // tested over the same bytes as the digest, without reading the file again.
        if (claims.Signature.isEmpty() || !ok || !Ed25519Verifies(publicKey, data, signature))
            return kNotSigned;
    }
    return QString();
}

} // namespace gaugeloft::update
