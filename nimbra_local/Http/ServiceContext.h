#pragma once
// What the route families share: the store, the bytes of models and scenario packages, the fault
// switches, caller identification, the admin token and the service's settings. Built once at
// start; lives as long as the server.

#include <cstdint>
#include <string>

namespace nimbra {

class CallerIdentity;
class FaultSwitches;
class ModelContent;
class ModelLocks;
class ObjectStore;
class ScenarioPackages;
class Store;

struct ServiceContext
{
    Store& store;
    ModelContent& content;
    ScenarioPackages& packages;
    FaultSwitches& faults;
    CallerIdentity& identity;
    // Printed at start; the admin routes want it in the "X-Nimbra-Admin-Token" header.
    std::string adminToken;
    // How long a session from the sign-on endpoint lives, in seconds.
    int64_t sessionLifetime = 12 * 3600;
    // The terrain textures' objects (set before the routes are registered).
    ObjectStore* objects = nullptr;
    // Where request bodies taken into files wait while their request runs (made when missing).
    std::string spoolFolder;
    // The models' locks, which the lock routes hand out and the delete routes respect (set before
    // the routes are registered).
    ModelLocks* locks = nullptr;
};

} // namespace nimbra
