#pragma once

// An Ed25519 key pair made for one test, signing as a release would.

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

namespace gaugeloft::update::testing {

class SigningKey {
public:
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
        size_t length = 32;
        m_public.resize(32);
        if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(m_public.data()), &length) != 1)
            m_public.clear();
    }
    // The 32 raw bytes of the public key, and their base64 (what GAUGELOFT_UPDATES_KEY holds).
    const QByteArray& Public() const { return m_public; }
    QByteArray PublicBase64() const { return m_public.toBase64(); }

    QByteArray Sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = 64;
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                              reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()))
                != 1)
            return {};
        return signature;
    }
    // The index attributes of `data`, as scripts/sign-update prints them.
    QByteArray Attributes(const QByteArray& data, const QByteArray& prefix = {}) const
    {
        unsigned char hash[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(data.constData(), static_cast<size_t>(data.size()), hash, &size, EVP_sha256(), nullptr);
        return prefix + "sha256=" + QByteArray(reinterpret_cast<const char*>(hash), size).toHex() + " " + prefix
               + "signature=\"" + Sign(data).toBase64() + "\"";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    QByteArray m_public;
};

} // namespace gaugeloft::update::testing
