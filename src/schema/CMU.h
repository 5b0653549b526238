#pragma once

#include "schema/UpgradeStep.h"

#include <QString>

namespace vendrel::schema {

// Keeps the data database (runState().GCONN) in step with the program.
// Start-up calls CheckDatabase and then UpdateDatabase; when either returns
// false it has already shown the reason to the operator and the program ends.
class CMU
{
public:
    CMU() = default;
    // Uses a step table of its own instead of allSteps() (tests).
    explicit CMU(const StepTable* steps) : m_steps(steps) {}

    // True when the database has the tables and columns every supported
    // database has; otherwise shows "THIS IS OLD DATABASE, ..." and gives false.
    bool CheckDatabase();

    // Runs every upgrade step above the recorded version up to targetVersion,
    // in ascending order, each in a transaction of its own together with its
    // version record. False after showing "TERMINATING AT PROCEDURE: ..." (or
    // the version message) when something failed; the steps before the failed
    // one stay applied and recorded.
    bool UpdateDatabase(int targetVersion = CurrentSchemaVersion);

    // The message of the last failure (empty after success).
    QString lastMessage() const { return m_lastMessage; }

    // Name of step n: "UPRC" and n in four digits.
    static QString stepName(int version);

private:
    bool fail(const QString& text, int icon);
    Status ADDUREC(int version);

    const StepTable* m_steps = nullptr;
    QString m_lastMessage;
};

} // namespace vendrel::schema
