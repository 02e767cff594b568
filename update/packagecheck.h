#pragma once

// What a downloaded file must be before anything is written beside the program or started:
// complete (the length the index and the server announced, never empty), with the SHA-256
// digest the index names, and signed with Ed25519 by the key this program trusts. The
// cryptography is OpenSSL's.
//
// A release is signed with `scripts/sign-update FILE KEYFILE`, which prints the attributes the
// index carries:  <portable file=app-2.1 version=2.1.0.7 size=... sha256=... signature=...>

#include <QByteArray>
#include <QString>

namespace gaugeloft::update {

// The index's claims about one file, as written there (hex digest, base64 signature).
struct FileClaims {
    qint64 Size = 0;       // 0 when not given
    QString Sha256;        // empty when not given
    QString Signature;     // empty when not given
};

// The trusted public key: base64 of the 32 raw bytes of an Ed25519 key (the last 32 bytes of
// `openssl pkey -pubout -outform DER`). Returns the raw key, or empty when `text` is empty or
// not such a key (`valid` tells the two apart).
QByteArray DecodePublicKey(const QString& text, bool* valid = nullptr);

// Checks the file at `path` against the claims: empty when it passes, else why not, in words
// for the user. With a key, a file without a valid signature fails.
QString CheckDownloadedFile(const QString& path, const FileClaims& claims, const QByteArray& publicKey);

// The pieces, for the checks above and their tests.
QByteArray Sha256Of(const QByteArray& data);
bool Ed25519Verifies(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);

} // namespace gaugeloft::update
