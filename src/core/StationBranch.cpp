#include "core/StationBranch.h"

#include "core/LastSelections.h"
#include "core/Registry.h"
#include "core/RunState.h"
#include "core/Scrambler.h"
#include "platform/db/SqlDialect.h"

#include <QUuid>

namespace vendrel {

namespace {

const QString Section = QStringLiteral("BRANCH");
const QString OlderKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\");

// The branch of stored (scrambled) texts; nothing when no id is stored.
std::optional<StationBranch> fromStored(const QString& storedId, const QString& storedName)
{
    if (storedId.isEmpty()) return std::nullopt;
    // Its leading number, as it was always read; 0 when it has none.
    const double id = SqlDialect::leadingNumberSkippingBlanks(Scrambler::scramble(storedId));
    return StationBranch{id >= 0 && id <= 9.0e15 ? qint64(id) : 0, Scrambler::scramble(storedName)};
}

} // namespace

void rememberStationBranch(const StationBranch& branch)
{
    const QString& file = runState().configIniFile;
    if (file.isEmpty()) return;
    writeIniValue(Section, QStringLiteral("INSTID"), Scrambler::scramble(QString::number(branch.id)), file);
    writeIniValue(Section, QStringLiteral("INSTNM"), Scrambler::scramble(branch.name), file);
}

QString stationQueueKey()
{
    const QString& file = runState().configIniFile;
    if (file.isEmpty()) return {};
    const QString kept = readIniValue(Section, QStringLiteral("STATION"), file).trimmed();
    if (!kept.isEmpty()) return kept;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A key that cannot be kept would be another one at every start.
    return writeIniValue(Section, QStringLiteral("STATION"), made, file) ? made : QString();
}

std::optional<StationBranch> stationBranch()
{
    const QString& file = runState().configIniFile;
    if (!file.isEmpty()) {
        auto own = fromStored(readIniValue(Section, QStringLiteral("INSTID"), file),
                              readIniValue(Section, QStringLiteral("INSTNM"), file));
        if (own) return own;
    }
    // The older per-user values stay: another program folder of the user
    // may still have to take them over.
    auto older = fromStored(Registry::text(OlderKey + QStringLiteral("INSTID")),
                            Registry::text(OlderKey + QStringLiteral("INSTNM")));
    if (older) rememberStationBranch(*older);
    return older;
}

} // namespace vendrel
