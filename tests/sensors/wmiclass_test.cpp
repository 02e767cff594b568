/*
 * Tests the readers that turn a source's instances into typed fields. A reader opens its
 * connection through the hub at the first Requery(), loads what the source holds, selects the
 * first instance and copies its properties into fields such as Name and Value;
 * SetCollectionIndex() moves to another one. The fixture's source can be edited between queries,
 * and the hub and source count opens and enumerations. The cases cover failed queries, odd values,
 * instances of differing shape and the limit on properties.
 */
#include "support/fakesource.h"

#include "sensors/ohmreaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gaugeloft {
namespace {

using testing::FakeHub;
using testing::Hardware;
using testing::Sensor;

const QString kSource = QStringLiteral("fake");

class QueryLayer : public ::testing::Test {
protected:
    // The hub must be declared before the source, which is a reference obtained from it. Tests and
    // readers use the same source name, so an edit here is what the next Requery() finds.
    FakeHub hub;
    testing::FakeSource& source = hub.source(kSource);
};

TEST_F(QueryLayer, CountIsMinusOneUntilAQuerySucceedsAndAfterOneFails)
{
    TWMI_OHM_Sensor reader(false, kSource, hub);
    EXPECT_EQ(reader.Count(), -1);

    reader.Requery();
    EXPECT_EQ(reader.Count(), 0) << "an empty answer is zero instances, not a failure";

    source.sensors = {Sensor("Fan #1", "/lpc/0/fan/1", "/lpc/0", "Fan", 900.0)};
    reader.Requery();
    EXPECT_EQ(reader.Count(), 1);

    source.running = false;
    reader.Requery();
    EXPECT_EQ(reader.Count(), -1);
    // Count() tells a failure (-1) from an empty answer (0). InstanceCount() is 0 here, so it
    // cannot be used to detect a failure.
    EXPECT_EQ(reader.InstanceCount(), 0) << "a failed query leaves no instances";
}

TEST_F(QueryLayer, ConnectsOnceAtTheFirstQueryAndKeepsTheConnection)
{
    TWMI_OHM_Hardware reader(false, kSource, hub);
    EXPECT_EQ(hub.opens, 0) << "creation does not connect";
    reader.Requery();
    source.running = false;
    reader.Requery();
    source.running = true;
    reader.Requery();
    EXPECT_EQ(hub.opens, 1);
    // The query made while the source was stopped counts too: it failed without dropping the
    // connection, which is why there are three enumerations but a single open.
    EXPECT_EQ(source.enumerations, 3) << "every query goes through the kept connection";
}

TEST_F(QueryLayer, AFailedOpenIsRetriedByTheNextQuery)
{
    TWMI_OHM_Hardware reader(false, kSource, hub);
    hub.openFails = true;
    reader.Requery();
    EXPECT_EQ(reader.Count(), -1);
    EXPECT_FALSE(reader.Connection().Connected());
    hub.openFails = false;
    reader.Requery();
    EXPECT_EQ(reader.Count(), 0);
    // The failed attempt counts as an open. Unlike a failed query, a failed open leaves nothing to
    // keep, so the next query has to try again.
    EXPECT_EQ(hub.opens, 2);
}

TEST_F(QueryLayer, SensorReaderConvertsValuesSoundly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The reading is NaN where the source gives none (never 0); every other number reads as 0.
    struct Case {
        const char* label;
        QVariant value;
        double reading;  // Value
        double number;   // Min, the query layer's general rule
    };
    // Value and Min get the same input but follow different rules. For "hot", Value becomes NaN,
    // meaning no reading, while Min becomes 0. Text that holds a number is converted despite the
    // blanks around it, and an infinity is treated like a missing number.
    const Case cases[] = {
        {"number", 42.5, 42.5, 42.5},
        {"null", QVariant(), nan, 0.0},
        {"numeric text", QStringLiteral(" 12.25 "), 12.25, 12.25},
        {"garbage text", QStringLiteral("hot"), nan, 0.0},
        {"NaN", nan, nan, 0.0},
        {"infinity", -inf, nan, 0.0},
        {"integer", 7, 7.0, 7.0},
    };
    for (const Case& c : cases) {
        source.sensors = {Sensor("S", "/s", "/h", "Load", c.value, c.value, QVariant())};
        TWMI_OHM_Sensor reader(false, kSource, hub);
        reader.Requery();
        // NaN is not equal to itself, so a plain comparison would fail even when the reader is
        // right.
        if (std::isnan(c.reading)) {
            EXPECT_TRUE(std::isnan(reader.Value)) << c.label << ": " << reader.Value;
        } else {
            EXPECT_EQ(reader.Value, c.reading) << c.label;
        }
        EXPECT_EQ(reader.Min, c.number) << c.label;
        EXPECT_EQ(reader.Max, 0.0) << "null Max";
    }
}

TEST_F(QueryLayer, SetCollectionIndexOutOfRangeOrCurrentKeepsTheFields)
{
    source.hardware = {Hardware("A", "/a", "", "CPU"), Hardware("B", "/b", "", "RAM")};
    TWMI_OHM_Hardware reader(false, kSource, hub);
    reader.Requery();
    EXPECT_EQ(reader.Name, "A") << "a load selects the first instance";
    reader.SetCollectionIndex(1);
    EXPECT_EQ(reader.Name, "B");
    // With two instances, 1 is the current index and -1, 2 and 100 lie outside the range. None of
    // them throws or clears the fields, so a caller has to check CurrentIndex() to know whether
    // the move took place.
    for (int index : {1, -1, 2, 100}) {
        reader.SetCollectionIndex(index);
        EXPECT_EQ(reader.Name, "B") << index;
        EXPECT_EQ(reader.CurrentIndex(), 1) << index;
    }
}

TEST_F(QueryLayer, PropertiesAreFoundWhateverTheirOrderAndCase)
{
    // Neither the order nor the case matches the names the reader asks for, so reading by position
    // or by exact spelling would put values in the wrong fields.
    const QStringList names {"value", "SENSORTYPE", "name", "identifier", "parent", "min", "max"};
    source.sensors = {{names, {3.0, "Voltage", "VCore", "/v/0", "/h", 1.0, 4.0}}};
    TWMI_OHM_Sensor reader(false, kSource, hub);
    reader.Requery();
    EXPECT_EQ(reader.Name, "VCore");
    EXPECT_EQ(reader.SensorType, "Voltage");
    EXPECT_EQ(reader.Value, 3.0);
    EXPECT_EQ(reader.Max, 4.0);
    EXPECT_EQ(reader.GetValue(u"IDENTIFIER").toString(), "/v/0");
    // FindInstance() returns the position of the first match, so 0 is a hit and only -1 means that
    // nothing was found.
    EXPECT_EQ(reader.FindInstance(u"Identifier", QStringLiteral("/v/0")), 0);
    EXPECT_EQ(reader.FindInstance(u"Identifier", QStringLiteral("/nope")), -1);
}

TEST_F(QueryLayer, AnInstanceLackingAListedPropertyKeepsWhatItReadAndTheNextRebuildsTheList)
{
    const QStringList full {"Name", "Identifier", "Parent", "HardwareType"};
    // Both lists hold four names, so comparing their lengths would not show that this instance has
    // a different shape.
    const QStringList odd {"Name", "Identifier", "Parent", "Vendor"};
    source.hardware = {
        {full, {"A", "/a", "", "CPU"}},
        {odd, {"B", "/b", "", "x"}},   // same count, lacks HardwareType
        {full, {"C", "/c", "", "RAM"}},
    };
    TWMI_OHM_Hardware reader(false, kSource, hub);
    reader.Requery();
    ASSERT_EQ(reader.Count(), 3);
    // The third instance has the full shape again. Its type must read "RAM", which shows that the
    // list made for the odd instance is not carried over to it.
    reader.SetCollectionIndex(2);
    EXPECT_EQ(reader.Name, "C");
    EXPECT_EQ(reader.HardwareType, "RAM");
    EXPECT_EQ(reader.GetValueAt(u"Name", 1).toString(), "B") << "values read before the gap are kept";
}

// Hand-written and script-made snapshots: instances need not carry the same keys in the same
// order. Each is read by its own names; what it lacks is null; no other instance shifts.
TEST_F(QueryLayer, InstancesOfDifferentShapesAreEachReadByTheirOwnNames)
{
    // The shapes differ in length, in order and by an extra name in the middle. With "Index" at
    // the third place, Parent and all that follow sit one place later than in the full list, so a
    // list reused from a neighbour would read the wrong values.
    const QStringList full {"Name", "Identifier", "Parent", "SensorType", "Value", "Min", "Max"};
    const QStringList noRange {"Name", "Identifier", "Parent", "SensorType", "Value"};
    const QStringList reversed {"Max", "Min", "Value", "SensorType", "Parent", "Identifier", "Name"};
    const QStringList extra {"Name", "Identifier", "Index", "Parent", "SensorType", "Value", "Min", "Max"};
    source.sensors = {
        {full, {"Core #1", "/cpu/0/temperature/0", "/cpu/0", "Temperature", 50.0, 30.0, 70.0}},
        {noRange, {"Fan #1", "/lpc/0/fan/0", "/lpc/0", "Fan", 900.0}},
        {reversed, {80.0, 20.0, 45.0, "Temperature", "/cpu/0", "/cpu/0/temperature/1", "Core #2"}},
        {extra, {"VCore", "/lpc/0/voltage/0", 7.0, "/lpc/0", "Voltage", 1.2, 1.1, 1.3}},
        {full, {"Load", "/cpu/0/load/0", "/cpu/0", "Load", 12.0, 3.0, 97.0}},
        {noRange, {"Fan #2", "/lpc/0/fan/1", "/lpc/0", "Fan", 1200.0}},
    };
    struct Expected {
        const char* name;
        const char* identifier;
        const char* type;
        double value;
        bool hasRange;
        double min;
        double max;
    };
    const Expected expected[] = {
        {"Core #1", "/cpu/0/temperature/0", "Temperature", 50, true, 30, 70},
        {"Fan #1", "/lpc/0/fan/0", "Fan", 900, false, 0, 0},
        {"Core #2", "/cpu/0/temperature/1", "Temperature", 45, true, 20, 80},
        {"VCore", "/lpc/0/voltage/0", "Voltage", 1.2, true, 1.1, 1.3},
        {"Load", "/cpu/0/load/0", "Load", 12, true, 3, 97},
        {"Fan #2", "/lpc/0/fan/1", "Fan", 1200, false, 0, 0},
    };
    TWMI_OHM_Sensor reader(false, kSource, hub);
    for (int round = 0; round < 2; ++round) {  // a second query of the same set reads the same
        reader.Requery();
        ASSERT_EQ(reader.Count(), 6);
        for (int i = 0; i < 6; ++i) {
            const Expected& e = expected[i];
            SCOPED_TRACE(e.name);
            reader.SetCollectionIndex(i);
            EXPECT_EQ(reader.Name, e.name);
            EXPECT_EQ(reader.Identifier, e.identifier);
            // The parent is the first two steps of the identifier: "/cpu/0/temperature/0" splits
            // at the slashes into an empty part, "cpu", "0" and so on, and parts 0 to 2 give
            // "/cpu/0".
            EXPECT_EQ(reader.Parent, QString::fromLatin1(e.identifier).section(u'/', 0, 2));
            EXPECT_EQ(reader.SensorType, e.type);
            EXPECT_EQ(reader.Value, e.value);
            // The Min field is 0 both for a real zero and for a missing property. GetValueAt()
            // keeps them apart by returning an invalid value for the missing one.
            EXPECT_EQ(reader.GetValueAt(u"Min", i).isValid(), e.hasRange);
            EXPECT_EQ(reader.Min, e.min);
            EXPECT_EQ(reader.Max, e.max);
        }
        // Only the fourth instance carries "Index". Asking the first for it must give nothing, not
        // the value that stands in the same column.
        EXPECT_EQ(reader.GetValueAt(u"Index", 3).toInt(), 7);
        EXPECT_FALSE(reader.GetValueAt(u"Index", 0).isValid());
    }
}

TEST_F(QueryLayer, PropertiesBeyond256AreCut)
{
    QStringList names {"Name", "Identifier", "Parent", "HardwareType"};
    QVariantList values {"Big", "/big", "", "SuperIO"};
    for (int i = 0; i < 300; ++i) {
        names << QStringLiteral("Extra%1").arg(i);
        values << i;
    }
    source.hardware = {{names, values}, {names, values}};
    TWMI_OHM_Hardware reader(false, kSource, hub);
    reader.Requery();
    ASSERT_EQ(reader.Count(), 2);
    // The list holds 4 + 300 = 304 names and the first 256 are kept. That leaves room for 252
    // extras, Extra0 to Extra251, so Extra252 is the first to be dropped.
    EXPECT_EQ(reader.PropertyNames().size(), 256);
    EXPECT_EQ(reader.HardwareType, "SuperIO");
    EXPECT_EQ(reader.GetValue(u"Extra251").toInt(), 251);
    EXPECT_FALSE(reader.GetValue(u"Extra252").isValid());
}

TEST_F(QueryLayer, EveryLoadSelectsTheFirstInstanceAndReadsWhatChanged)
{
    source.hardware = {Hardware("A", "/a", "", "CPU"), Hardware("B", "/b", "", "RAM")};
    TWMI_OHM_Hardware reader(false, kSource, hub);
    reader.Requery();
    // The selection is moved off the first instance so that the next load has something to undo,
    // even though the data stays the same.
    reader.SetCollectionIndex(1);

    reader.Requery();  // the very same instances
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.CurrentIndex(), 0);
    EXPECT_EQ(reader.Name, "A");

    source.hardware[1] = Hardware("C", "/c", "", "RAM");
    reader.Requery();
    reader.SetCollectionIndex(1);
    EXPECT_EQ(reader.Name, "C");

    source.hardware[0].values[0] = QStringLiteral("Z");  // one value of a kept instance
    // LoadFrom() is handed the instances instead of querying for them. Only the name differs, so a
    // load that reused its old values for a known instance would still show "A".
    reader.LoadFrom(source.hardware);
    EXPECT_EQ(reader.Name, "Z");

    source.hardware.pop_back();
    reader.Requery();
    EXPECT_EQ(reader.Count(), 1);
}

TEST_F(QueryLayer, TheBaseClassCannotSelectAnInstanceSoItsQueryFails)
{
    source.hardware = {Hardware("A", "/a", "", "CPU")};
    // The source holds an instance, so the load gets as far as selecting it. The base class throws
    // at that point, and Query() reports this as false without letting the exception out.
    TWmiClass plain(false, sources::kHardwareClass, kSource, hub);
    EXPECT_FALSE(plain.Query());
    EXPECT_FALSE(plain.Query()) << "nor when asked again";
    EXPECT_THROW(plain.SetCollectionIndex(0), std::logic_error);
    // This block checks only the message. It would pass if nothing were thrown, which is why
    // EXPECT_THROW comes before it.
    try {
        plain.SetCollectionIndex(0);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "You must override this method SetCollectionIndex");
    }
}

TEST_F(QueryLayer, QueryTextNamesTheClass)
{
    // The text is available without a query, so no Requery() is needed here.
    TWMI_OHM_Sensor reader(false, kSource, hub);
    EXPECT_EQ(reader.QueryText(), "SELECT * FROM Sensor");
}

} // namespace
} // namespace gaugeloft
