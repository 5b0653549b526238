/*
 * Derives a test's series from its identifier, parses typed identifiers, and reads the digits
 * setting, where a missing or unusable value counts as 0.
 */
#include "examsetup/TestSeries.h"

#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"

#include <limits>

namespace vendrel {

int readSeriesDigits(const Connection& db)
{
    const auto value = ProgramSettings(db).value(settings::TestSeriesDigits);
    if (!value.ok() || !value->has_value() || (*value)->isNull()) return 0;
    bool ok = false;
    const int digits = (*value)->toString().trimmed().toInt(&ok);
    if (!ok || digits < 0 || digits > 255) return 0;
    return digits;
}

QString testSeries(qint64 testId, int seriesDigits)
{
    const QString id = QString::number(testId);
    // With 2 digits, 12345 gives "123" and 45 gives "0"; with 0 digits the whole identifier is the
    // series.
    if (id.size() <= seriesDigits) return QStringLiteral("0");
    return id.left(id.size() - seriesDigits);
}

std::optional<qint64> parseTestId(const QString& typed)
{
    QString digits = typed;
    digits.remove(QLatin1Char(' '));
    if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 id = digits.toLongLong();
    // Ten digits fit in a qint64, so the range is checked after conversion: 2147483647 passes,
    // 2147483648 does not.
    if (id < 1 || id > std::numeric_limits<qint32>::max()) return std::nullopt;
    return id;
}

} // namespace vendrel
