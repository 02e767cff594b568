/*
 * Recovers the proxy login saved for an account from the settings store. Loading peels the stored
 * layers off in order: Base64, RC4 under the SHA-1 digest of the account text, the byte scramble,
 * and last the account text in front of the password. That text serves both as key material and as
 * a prefix to cut off, so it must be the one the value was saved under. The digest and the byte
 * buffers between steps are overwritten once used.
 */
#include "update/net/proxycredentials.h"

#include "platform/settingsstore.h"

#include <QCryptographicHash>

#include <unistd.h>

#include <utility>

namespace gaugeloft::update {

namespace {

constexpr qsizetype kMostProtectedBytes = 250;

// Zeroes memory in a way the optimiser keeps.
void Wipe(void* data, size_t size)
{
    volatile auto* bytes = static_cast<volatile std::uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace

Rc4::Rc4(QByteArrayView key)
{
    for (int i = 0; i < 256; ++i)
        m_state[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    // An empty key keeps the identity permutation; the mixing below would otherwise take i modulo
    // zero.
    if (key.isEmpty())
        return;
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The cast keeps j modulo 256, so it always indexes the state: 250 + 10 + 5 = 265 becomes
        // 9.
        j = static_cast<std::uint8_t>(j + m_state[static_cast<size_t>(i)]
                                      + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(m_state[static_cast<size_t>(i)], m_state[j]);
    }
}

Rc4::~Rc4()
{
    Wipe(m_state.data(), m_state.size());
    Wipe(&m_i, 1);
    Wipe(&m_j, 1);
}

void Rc4::Apply(QByteArray& data)
{
    for (char& byte : data) {
        // Both indexes live in the object, so a second call continues the key stream where the
        // last one stopped. Decrypting therefore needs a fresh object with the same key.
        m_i = static_cast<std::uint8_t>(m_i + 1);
        m_j = static_cast<std::uint8_t>(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        const std::uint8_t k = m_state[static_cast<std::uint8_t>(m_state[m_i] + m_state[m_j])];
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ k);
    }
}

QByteArray UnscrambleText(QByteArrayView text)
{
    QByteArray plain;
    plain.reserve(text.size() / 2);
    // Starting at 1 skips each pair's filler byte. A second byte of 157 gives 254 - 157 = 97, the
    // letter a.
    for (qsizetype i = 1; i < text.size(); i += 2)
        plain.append(static_cast<char>(static_cast<std::uint8_t>(254 - static_cast<std::uint8_t>(text[i]))));
    return plain;
}

QString AccountIdText(const AccountId& id)
{
    QString text = QStringLiteral("S-1-");
    if (id.Authority[0] != 0 || id.Authority[1] != 0) {
        text += QStringLiteral("0x");
        for (std::uint8_t byte : id.Authority)
            text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    } else {
        const std::uint32_t authority = (std::uint32_t(id.Authority[2]) << 24) | (std::uint32_t(id.Authority[3]) << 16)
                                        | (std::uint32_t(id.Authority[4]) << 8) | id.Authority[5];
        text += QString::number(authority);
    }
    for (std::uint32_t sub : id.SubAuthorities)
        text += QLatin1Char('-') + QString::number(sub);
    return text;
}

QString GetUserSidString()
{
    AccountId id;
    id.Authority = {0, 0, 0, 0, 0, 22};  // the Unix user authority
    id.SubAuthorities = {1, static_cast<std::uint32_t>(::getuid())};
    return AccountIdText(id);
}

ProxyCredentials LoadProxyCredentials(const platform::SettingsStore& store, const QString& accountText)
{
    ProxyCredentials credentials;
    if (!store.KeyExists(kCatalogKey))
        return credentials;
    const QString lastCheck = QStringLiteral("LastCheck");
    if (const std::optional<QString> user = store.ReadString(kCatalogKey, QStringLiteral("LastUser")))
        credentials.User = *user;
    const std::optional<QByteArray> stored = store.ReadBinary(kCatalogKey, lastCheck);
    if (!stored)
        return credentials;
    // The limit is on the Base64 text: 250 characters decode to at most 187 bytes, which
    // unscramble to at most 93 for account text and password together.
    if (stored->size() > kMostProtectedBytes)
        throw platform::SettingsError(QStringLiteral("Invalid data type for '%1'").arg(lastCheck));
    const QByteArray key = accountText.toUtf8();
    QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    QByteArray data = QByteArray::fromBase64(*stored);
    {
        // The block ends the cipher's life right after use, so its destructor wipes the key state
        // before the password is unscrambled.
        Rc4 cipher(digest);
        cipher.Apply(data);
    }
    Wipe(digest.data(), static_cast<size_t>(digest.size()));
    QByteArray plain = UnscrambleText(data);
    Wipe(data.data(), static_cast<size_t>(data.size()));
    // The prefix is cut by its length in UTF-8 bytes: S-1-22-1-1000 takes 13, so the password
    // starts at byte 13. A shorter plain text gives an empty password.
    credentials.Password = QString::fromUtf8(plain.mid(key.size()));
    Wipe(plain.data(), static_cast<size_t>(plain.size()));
    return credentials;
}

} // namespace gaugeloft::update
