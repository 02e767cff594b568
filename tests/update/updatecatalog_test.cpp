/*
 * Exercises the catalog of registered programs, from the text form of its GUIDs to the entries it
 * keeps in a settings store. The fixture puts an UpdateCatalog on a store whose file lies in a
 * temporary folder, so both can reach the same key. Some tests write through the catalog and read
 * the raw values from the store; the damage test writes raw values first and then asks the catalog
 * what it makes of them.
 */
#include "platform/settingsstore.h"
#include "update/updatecatalog.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>

namespace gaugeloft::update {
namespace {

TEST(CatalogGuid, TextFormAndEmptiness)
{
    // The canonical form has braces and capital letters; missing braces are added and blanks
    // around the text are dropped.
    EXPECT_EQ(CatalogGuidText("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(CatalogGuidText(" 6f9619ff-8b86-d011-b42d-00c04fc964ff "), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    for (const char* bad : {"", "abc", "{00000000-0000-0000-0000-000000000000}", "{6f9619ff-8b86-d011-b42d}"})
        EXPECT_FALSE(CatalogGuidText(QString::fromUtf8(bad))) << bad;
    for (const char* empty : {"", "  ", "{00000000-0000-0000-0000-000000000000}"})
        EXPECT_TRUE(IsCheckGUIDEmpty(QString::fromUtf8(empty))) << empty;
    EXPECT_FALSE(IsCheckGUIDEmpty("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    const QString fresh = NewCatalogGuid();
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(fresh.size(), 38);
    // A new GUID is already canonical, so converting it changes nothing and it can be used in a
    // key name directly.
    EXPECT_EQ(CatalogGuidText(fresh), fresh);
    EXPECT_NE(NewCatalogGuid(), fresh);
}

class CatalogTest : public testing::Test {
protected:
    // The order of these members matters: the store needs the folder's path and the catalog needs
    // the store, and destruction runs the other way, so the folder goes last.
    QTemporaryDir folder;
    platform::SettingsStore store {folder.filePath("registry.reg")};
    UpdateCatalog catalog {store};
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const QString key = QStringLiteral("Software\\MARROWIND\\Ravelwick\\Apps\\") + guid;

    CatalogEntry Entry(double lastCheck) const
    {
        return {"/opt/gaugeloft/gaugeloft", "Gaugeloft", "0.1.0.12", "https://example.org/updates/", "--silent",
                "Tallyvane", "", "TALLYVANE_MUTEX", lastCheck, 4242};
    }
    QByteArray Bytes(double day) const
    {
        // The double's bits are copied into an integer of the same size, then written lowest byte
        // first, so the expected bytes do not depend on the byte order of the machine running the
        // test.
        quint64 bits = 0;
        std::memcpy(&bits, &day, sizeof bits);
        QByteArray bytes(8, '\0');
        qToLittleEndian(bits, bytes.data());
        return bytes;
    }
};

TEST_F(CatalogTest, AnEntryHoldsEveryValueInItsType)
{
    EXPECT_FALSE(catalog.IsRegistered(guid, "/opt/gaugeloft/gaugeloft"));
    catalog.Register(guid, Entry(45000.25));
    // The list comparison covers the order of the values too. The unnamed value holds the
    // program's path.
    EXPECT_EQ(store.ValueNames(key), QStringList({"", "Title", "Version", "UpdateURL", "RunParams", "WebIndex",
                                                  "TempFile", "Mutex", "LastCheck", "PID"}));
    EXPECT_EQ(store.ReadString(key, ""), "/opt/gaugeloft/gaugeloft");
    EXPECT_EQ(store.ReadString(key, "UpdateURL"), "https://example.org/updates/");
    EXPECT_EQ(store.ReadBinary(key, "LastCheck"), Bytes(45000.25)) << "a little-endian double";
    EXPECT_EQ(store.ReadDWord(key, "PID"), 4242u);
    EXPECT_TRUE(catalog.IsRegistered(guid, "/OPT/gaugeloft/GAUGELOFT")) << "letter case aside";
    EXPECT_FALSE(catalog.IsRegistered(guid, "/usr/bin/gaugeloft"));
    EXPECT_EQ(catalog.StoredLastCheck(guid), 45000.25);

    catalog.Unregister(guid);
    EXPECT_FALSE(store.KeyExists(key));
}

TEST_F(CatalogTest, ALaterStoredCheckSurvivesRegistration)
{
    catalog.Register(guid, Entry(46000));
    // An earlier day must not replace a later one: 45000 leaves 46000 in place, while 47000.5
    // below moves it on.
    catalog.Register(guid, Entry(45000));
    EXPECT_EQ(catalog.StoredLastCheck(guid), 46000);
    catalog.Register(guid, Entry(47000.5));
    EXPECT_EQ(catalog.StoredLastCheck(guid), 47000.5);
}

// Another program may have written anything there: it is ignored, never a failure.
TEST_F(CatalogTest, ALastCheckThatIsNotEightBytesIsIgnored)
{
    catalog.Register(guid, Entry(45000));
    // Each round spoils the value that the round before left valid, so the cases stay independent
    // of their order.
    for (const auto& write : std::vector<std::function<void()>> {
             [&] { store.WriteBinary(key, "LastCheck", QByteArray(7, '\1')); },
             [&] { store.WriteBinary(key, "LastCheck", QByteArray(9, '\1')); },
             [&] { store.WriteString(key, "LastCheck", "yesterday"); },
             [&] { store.WriteDWord(key, "LastCheck", 7); },
             // eight bytes that are no day: they would outlast every later check
             [&] { store.WriteBinary(key, "LastCheck", Bytes(std::nan(""))); },
             [&] { store.WriteBinary(key, "LastCheck", Bytes(-std::numeric_limits<double>::infinity())); },
         }) {
        write();
        EXPECT_FALSE(catalog.StoredLastCheck(guid));
        // Registering looks at the stored day first. With an unreadable one there is nothing to
        // keep, so 45001 goes in.
        EXPECT_NO_THROW(catalog.Register(guid, Entry(45001)));
        EXPECT_EQ(catalog.StoredLastCheck(guid), 45001);
    }
}

} // namespace
} // namespace gaugeloft::update
