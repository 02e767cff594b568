#pragma once

// The provider in use: its two class readers and its refresher.

#include "sensors/ohmreaders.h"
#include "sensors/providertable.h"
#include "sensors/refresher.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace gaugeloft {

class ProviderState {
public:
    explicit ProviderState(sources::SensorSourceHub& hub);

    // Builds the readers and the refresher of a provider index (out of range means 0).
    // The index already set up changes nothing.
    void SetupProvider(int index);

    // The address of a remote provider as the user gave it; empty or refused text means the
    // provider's default. A provider in use turns to it at once.
    void SetProviderAddress(int index, const QString& address);
    // The address in effect for a provider (empty for a provider of this computer).
    QString ProviderAddress(int index) const;
    // The identifiers of the items and sensors the user looks at, told to every remote provider.
    void SetWatched(const QStringList& identifiers);

    // A poll's fresh readings: through the refresher when it is in use, else a plain query.
    // The hardware step refreshes the cached enumerations; the sensor step reuses them.
    void UpdateHardware();
    void UpdateSensors();

    // What the provider's source said was wrong at its last answer (a sensor file that is
    // missing or not JSON), in words for the user; empty when it answered or cannot say.
    QString Problem() const;

    // The refresher path of one reader; any failure switches the refresher off and
    // re-queries the reader.
    void UpdateThroughRefresher(TWmiClass& reader, int position, bool refreshFirst);

    int CurrentProvider = -1;
    // Bumped whenever the readers are made anew (work that holds them must let go).
    std::uint64_t ReadersGeneration = 0;
    std::unique_ptr<TWMI_OHM_Hardware> HardwareReader;
    std::unique_ptr<TWMI_OHM_Sensor> SensorReader;
    std::unique_ptr<TWin32_Refresher> Refresher;
    int HardwareEnumIndex = -1;
    int SensorEnumIndex = -1;
    bool UseRefresher = false;

private:
    sources::SensorSourceHub& m_hub;
    std::array<QString, kProviderCount> m_addresses;
};

} // namespace gaugeloft
