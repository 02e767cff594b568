#include "platform/settingsstore.h"
#include "update/net/proxycredentials.h"
#include "update/net/systemproxy.h"
#include "platform/version/versioncompare.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace gaugeloft::update {
namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

TEST(Rc4, KnownVectors)
{
    const struct {
        QByteArray key;
        QByteArray plain;
        QByteArray cipher;
    } cases[] = {
        {"Key", "Plaintext", Hex("BBF316E8D940AF0AD3")},
        {"Wiki", "pedia", Hex("1021BF0420")},
        {"Secret", "Attack at dawn", Hex("45A01F645FC35B383552544B9BF5")},
        // RFC 6229, 40-bit key, key stream from offset 0
        {Hex("0102030405"), QByteArray(16, '\0'), Hex("b2396305f03dc027ccc3524a0a1118a8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toHex().toStdString());
        QByteArray data = c.plain;
        Rc4(c.key).Apply(data);
        EXPECT_EQ(data.toHex(), c.cipher.toHex());
        Rc4(c.key).Apply(data);
        EXPECT_EQ(data, c.plain) << "the same operation decrypts";
    }
}

TEST(Rc4, TheStreamGoesOnAcrossCalls)
{
    QByteArray whole(32, '\0');
    Rc4(Hex("0102030405")).Apply(whole);
    Rc4 cipher(Hex("0102030405"));
    QByteArray first(16, '\0'), second(16, '\0');
    cipher.Apply(first);
    cipher.Apply(second);
    EXPECT_EQ(first + second, whole);
}

TEST(ProxyCredentials, UnscramblingTakesEverySecondByte)
{
    EXPECT_EQ(UnscrambleText(QByteArray("\x01\x9d\xfe\x9c\x10\x9b", 6)), "abc");  // 157, 156, 155
    EXPECT_EQ(UnscrambleText(QByteArray("\x01\x9d\x07", 3)), "a") << "an odd last byte is dropped";
    EXPECT_EQ(UnscrambleText(QByteArray()), "");
    EXPECT_EQ(UnscrambleText(QByteArray("\x00\xff", 2)), QByteArray("\xff", 1)) << "254 - 255 wraps";
}

TEST(ProxyCredentials, AccountIdentifiersInTextForm)
{
    const struct {
        AccountId id;
        const char* text;
    } cases[] = {
        {{{0, 0, 0, 0, 0, 22}, {1, 1000}}, "S-1-22-1-1000"},
        {{{0, 0, 0, 0, 0, 5}, {21, 3623811015u, 3361044348u, 30300820, 1013}}, "S-1-5-21-3623811015-3361044348-30300820-1013"},
        {{{0, 0, 1, 2, 3, 4}, {}}, "S-1-16909060"},
        {{{0, 1, 0, 0, 0, 0xab}, {7}}, "S-1-0x0001000000AB-7"},
        {{{0x12, 0, 0, 0, 0, 0}, {}}, "S-1-0x120000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountIdText(c.id), c.text);
    EXPECT_TRUE(GetUserSidString().startsWith("S-1-22-1-"));
}

// Saves credentials the way the other programs of the catalog do.
QByteArray Protect(const QString& accountText, const QByteArray& password)
{
    const QByteArray plain = accountText.toUtf8() + password;
    QByteArray scrambled;
    for (char c : plain) {
        scrambled.append(static_cast<char>(QRandomGenerator::global()->bounded(1, 255)));
        scrambled.append(static_cast<char>(static_cast<std::uint8_t>(254 - static_cast<std::uint8_t>(c))));
    }
    Rc4(QCryptographicHash::hash(accountText.toUtf8(), QCryptographicHash::Sha1)).Apply(scrambled);
    return scrambled.toBase64();
}

class StoredCredentials : public testing::Test {
protected:
    QTemporaryDir folder;
    platform::SettingsStore store {folder.filePath("registry.reg")};
    const QString account = QStringLiteral("S-1-22-1-1000");
};

TEST_F(StoredCredentials, AreReadBackForThisAccount)
{
    EXPECT_EQ(LoadProxyCredentials(store, account).User, "") << "no key";
    store.WriteString(kCatalogKey, "LastUser", "proxyuser");
    store.WriteBinary(kCatalogKey, "LastCheck", Protect(account, "s3cret, pässword"));
    const ProxyCredentials credentials = LoadProxyCredentials(store, account);
    EXPECT_EQ(credentials.User, "proxyuser");
    EXPECT_EQ(credentials.Password, QStringLiteral("s3cret, pässword"));
    EXPECT_NE(Protect(account, "x"), Protect(account, "x")) << "two saves differ";

    // another account's key text gives no usable password, and no failure
    EXPECT_NE(LoadProxyCredentials(store, QStringLiteral("S-1-22-1-1001")).Password, "s3cret, pässword");
}

TEST_F(StoredCredentials, AUserWithoutAPasswordOrAPasswordWithoutAUser)
{
    store.WriteString(kCatalogKey, "LastUser", "only");
    EXPECT_EQ(LoadProxyCredentials(store, account).User, "only");
    EXPECT_EQ(LoadProxyCredentials(store, account).Password, "");
    store.DeleteValue(kCatalogKey, "LastUser");
    store.WriteBinary(kCatalogKey, "LastCheck", Protect(account, "pw"));
    EXPECT_EQ(LoadProxyCredentials(store, account).User, "");
    EXPECT_EQ(LoadProxyCredentials(store, account).Password, "pw");
}

TEST_F(StoredCredentials, APasswordOfAnotherTypeOrTooLongCannotBeRead)
{
    store.WriteString(kCatalogKey, "LastCheck", "text");
    EXPECT_THROW(LoadProxyCredentials(store, account), platform::SettingsError);
    store.WriteBinary(kCatalogKey, "LastCheck", QByteArray(251, 'A'));
    EXPECT_THROW(LoadProxyCredentials(store, account), platform::SettingsError);
    store.WriteBinary(kCatalogKey, "LastCheck", QByteArray(250, 'A'));
    EXPECT_NO_THROW(LoadProxyCredentials(store, account));
}

SystemProxy ProxyFrom(std::map<std::string, QString> variables)
{
    return ReadSystemProxy([&](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? QString() : found->second;
    });
}

TEST(SystemProxy, TheEnvironmentInTheUsualOrder)
{
    const struct {
        const char* name;
        std::map<std::string, QString> variables;
        bool found;
        const char* host;
        int port;
        bool socks;
        const char* user;
        const char* password;
    } cases[] = {
        {"none set", {}, false, "", 0, false, "", ""},
        {"empty values count as unset", {{"http_proxy", ""}, {"HTTP_PROXY", " "}}, false, "", 0, false, "", ""},
        {"http first", {{"http_proxy", "http://10.0.0.1:3128"}, {"https_proxy", "http://10.0.0.1:3129"}}, true,
         "10.0.0.1", 3128, false, "", ""},
        {"socks before https", {{"all_proxy", "socks5://s:1080"}, {"https_proxy", "h:3129"}}, true, "s", 1080, true, "",
         ""},
        {"https last", {{"HTTPS_PROXY", "proxy:8080"}}, true, "proxy", 8080, false, "", ""},
        {"lower case before upper case", {{"HTTP_PROXY", "upper:1"}, {"http_proxy", "lower:2"}}, true, "lower", 2,
         false, "", ""},
        {"credentials and a trailing slash", {{"http_proxy", "http://me:p%40ss@proxy.lan:3128/"}}, true, "proxy.lan",
         3128, false, "me", "p@ss"},
        {"a user without a password", {{"http_proxy", "http://me@proxy:3128"}}, true, "proxy", 3128, false, "me", ""},
        {"an IPv6 address", {{"http_proxy", "http://[::1]:3128"}}, true, "::1", 3128, false, "", ""},
        {"socks4 and socks5h are SOCKS too", {{"all_proxy", "socks5h://s:9050"}}, true, "s", 9050, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemProxy proxy = ProxyFrom(c.variables);
        EXPECT_EQ(proxy.Found, c.found);
        EXPECT_EQ(proxy.Host, c.host);
        EXPECT_EQ(proxy.Port, c.port);
        EXPECT_EQ(proxy.Socks, c.socks);
        EXPECT_EQ(proxy.User, c.user);
        EXPECT_EQ(proxy.Password, c.password);
    }
}

TEST(SystemProxy, APortThatIsMissingOrNotANumberIsAConversionError)
{
    for (const char* value : {"proxy", "http://proxy", "proxy:", "proxy:80a", "http://proxy:http/", "proxy:70000"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(ProxyFrom({{"http_proxy", QString::fromUtf8(value)}}), ConversionError);
    }
}

} // namespace
} // namespace gaugeloft::update
