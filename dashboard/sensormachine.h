#pragma once

// Which machine a sensor is read from, by name, for the texts that leave the window (the log of
// readings, notifications): a fleet's sensor (a Prometheus server's machines, identifiers under
// kFleetIdPrefix + instance) belongs to its machine's item; a remote provider's other sensors to
// the provider's host; this computer's to no one in particular (empty).

#include <QString>

namespace gaugeloft {

class HardwareTree;

// The machine of a sensor that is not this computer's; empty for this computer's.
// `providerHost`: ProviderHost of the provider in use (empty for a provider of this computer).
QString MachineOfSensor(HardwareTree& tree, const QString& sensorId, const QString& providerHost = {});

// The host a remote provider's address names ("http://rack-2:8085/" gives "rack-2"); empty for
// an empty address and for this computer ("localhost", a loopback address).
QString ProviderHost(const QString& address);

} // namespace gaugeloft
