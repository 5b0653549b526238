#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <functional>
#include <map>

namespace vendrel::schema {

// One upgrade step UPRCnnnn: takes the data database from version n - 1 to
// version n. It runs inside the driver's transaction for that step, so it
// must not commit or roll back itself; a returned error undoes the step.
using UpgradeStepFn = std::function<Status(const Connection& db)>;

// The upgrade steps by the version they reach.
class StepTable
{
public:
    void add(int version, UpgradeStepFn fn) { m_steps[version] = std::move(fn); }
    const UpgradeStepFn* find(int version) const
    {
        auto it = m_steps.find(version);
        return it == m_steps.end() ? nullptr : &it->second;
    }
    const std::map<int, UpgradeStepFn>& steps() const { return m_steps; }

private:
    std::map<int, UpgradeStepFn> m_steps;
};

// Each file of steps registers its own.
void registerSteps11to26(StepTable& table);
void registerSteps27to58(StepTable& table);
void registerSteps59to94(StepTable& table);
void registerSteps95to119(StepTable& table);

// Every step of the chain (the driver calls the register functions above).
const StepTable& allSteps();

// The SVG editor's program as step 79 records it: the "inkscape" that the
// search path finds, otherwise /usr/bin/inkscape.
QString svgEditorPath();

// The version the chain ends at.
constexpr int CurrentSchemaVersion = 119;

} // namespace vendrel::schema
