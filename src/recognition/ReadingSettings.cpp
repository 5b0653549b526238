#include "recognition/ReadingSettings.h"

#include "platform/ProgramSettingIds.h"
#include "platform/SheetSettingsItems.h"
#include "recognition/ReadingSettingIds.h"

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

// Builds the errors of one sheet's settings: each names the sheet and the setting.
class SettingParser
{
public:
    explicit SettingParser(const SheetSettingsSource& source) : m_source(source) {}

    Error error(int id, const QString& value, const QString& problem) const
    {
        QString sheet =
            m_source.sheetName.trimmed().isEmpty()
                ? QStringLiteral("sheet %1").arg(m_source.sheetId)
                : QStringLiteral("sheet \"%1\" (%2)").arg(m_source.sheetName.trimmed()).arg(m_source.sheetId);
        return Error(-1, QStringLiteral("The reading settings of %1 are invalid: setting %2 \"%3\" %4.")
                             .arg(sheet)
                             .arg(id)
                             .arg(value, problem));
    }

    // A whole number in [low, high]; a fraction goes to the even neighbour.
    Result<int> integer(int id, const QString& text, int low, int high) const
    {
        const QString t = text.trimmed();
        if (t.isEmpty()) return error(id, text, QStringLiteral("is empty where a number is needed"));
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) return error(id, text, QStringLiteral("is not a number"));
        const int n = roundEven(v);
        if (n < low || n > high)
            return error(id, text, QStringLiteral("is out of range %1 to %2").arg(low).arg(high));
        return n;
    }

    // The numeric value of a text that may be empty (then 0).
    Result<int> optionalInteger(int id, const QString& text, int low, int high) const
    {
        if (text.trimmed().isEmpty()) return 0;
        return integer(id, text, low, high);
    }

private:
    const SheetSettingsSource& m_source;
};

constexpr int kInt16Max = std::numeric_limits<qint16>::max();
constexpr int kInt16Min = std::numeric_limits<qint16>::min();

} // namespace

int roundEven(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode takes halves to even
}

Result<ReadMode> defaultReadMode(const ProgramSettingTexts& program)
{
    const auto it = program.find(settings::DefaultReadMode);
    if (it == program.end()) return ReadMode::Alert;
    SheetSettingsSource none;
    none.sheetName = QStringLiteral("(program settings)");
    SettingParser parser(none);
    auto mode = parser.integer(settings::DefaultReadMode, it->second, 0, 2);
    if (!mode) return mode.error();
    return ReadMode(*mode);
}

Status applySkipThreshold(ReadingSettings& s, const QString& text)
{
    s.skipThresholdText = text;
    if (!text.contains(QLatin1Char(','))) {
        s.upperThreshold = 0;
        s.probableThreshold = s.responseThreshold;
        return {};
    }
    SheetSettingsSource none;
    SettingParser parser(none);
    const QStringList parts = text.split(QLatin1Char(','));
    auto upper = parser.optionalInteger(settings::SkipThreshold, parts.at(0), kInt16Min, kInt16Max);
    if (!upper) return upper.error();
    auto lower = parser.optionalInteger(settings::SkipThreshold, parts.at(1), kInt16Min, kInt16Max);
    if (!lower) return lower.error();
    s.upperThreshold = *upper;
    s.probableThreshold = *lower == 0 ? s.responseThreshold : *lower;
    return {};
}

Result<ReadingSettings> loadReadingSettings(const SheetSettingsSource& source)
{
    ReadingSettings s;
    SettingParser parser(source);

    QList<SheetSettingsText::Item> items;
    if (SheetSettingsText::isPresent(source.sheetOpts)) {
        items = SheetSettingsText::parse(source.sheetOpts);
    } else {
        for (const auto& [id, value] : source.program)
            if (!settings::isGlobalSetting(id)) items.append({id, value});
    }

    auto byteField = [&](int id, const QString& v, int& field) -> Status {
        auto n = parser.integer(id, v, 0, 255);
        if (!n) return n.error();
        field = *n;
        return {};
    };
    auto shortField = [&](int id, const QString& v, int& field) -> Status {
        auto n = parser.integer(id, v, kInt16Min, kInt16Max);
        if (!n) return n.error();
        field = *n;
        return {};
    };

    using namespace settings;
    for (const SheetSettingsText::Item& item : items) {
        const QString& v = item.value;
        Status st;
        switch (item.id) {
        case ResponseThreshold:
            st = shortField(item.id, v, s.responseThreshold);
            if (st) s.thresholdOutOfRange = s.responseThreshold < 10 || s.responseThreshold > 40;
            break;
        case SkipThreshold:
            s.skipThresholdText = v;
            break;
        case FormIdLength:
            st = byteField(item.id, v, s.candidateIdLength);
            break;
        case SorterLength:
            st = byteField(item.id, v, s.testIdLength);
            break;
        case StoreImages:
            st = byteField(item.id, v, s.storeImages);
            break;
        case AutoId:
            st = byteField(item.id, v, s.autoId);
            break;
        case LeadingZero:
            st = byteField(item.id, v, s.leadingZero);
            break;
        case BlackWhiteThreshold:
            st = byteField(item.id, v, s.blackWhiteThreshold);
            break;
        case ReadIndicators:
            st = byteField(item.id, v, s.indicators);
            break;
        case SaveAsJpeg:
            st = byteField(item.id, v, s.saveAsJpeg);
            break;
        case AutoAcceptSkew:
            st = byteField(item.id, v, s.autoAcceptSkew);
            break;
        case UploadData:
            st = byteField(item.id, v, s.upload);
            break;
        case SortProbable:
            st = byteField(item.id, v, s.probableSort);
            break;
        case SortMultiple:
            st = byteField(item.id, v, s.multipleSort);
            break;
        case OcrReadAngle:
            st = shortField(item.id, v, s.ocrAngle);
            break;
        case MaximumSkew:
            st = shortField(item.id, v, s.maximumSkew);
            break;
        case MultiPageSheetSuffixes: {
            const QStringList parts = v.split(QLatin1Char(','));
            s.duplexSuffixes =
                parts.size() > 1 ? parts : QStringList{QStringLiteral("A"), QStringLiteral("B")};
            break;
        }
        case IdReplace1:
        case IdReplace2:
        case IdReplace3: {
            IdReplacement& r = s.idReplacements[size_t(item.id - IdReplace1)];
            const QStringList parts = v.split(QLatin1Char(','));
            st = byteField(item.id, parts.at(0), r.column);
            if (st && r.column != 0) {
                if (parts.size() < 2) {
                    st = parser.error(item.id, v, QStringLiteral("names a column but no values"));
                    break;
                }
                r.values = parts.at(1).split(QLatin1Char('|'));
            }
            break;
        }
        case SheetDpi: {
            bool ok = false;
            const double dpi = v.trimmed().toDouble(&ok);
            if (v.trimmed().isEmpty())
                st = parser.error(item.id, v, QStringLiteral("is empty where a number is needed"));
            else if (!ok || !std::isfinite(dpi))
                st = parser.error(item.id, v, QStringLiteral("is not a number"));
            else if (dpi < 10 || dpi > 1200)
                st = parser.error(item.id, v, QStringLiteral("is out of range 10 to 1200"));
            else
                s.dpi = dpi;
            break;
        }
        case ContinuousReading:
            if (v.contains(QLatin1Char(','))) {
                const QStringList parts = v.split(QLatin1Char(','));
                auto n = parser.optionalInteger(item.id, parts.at(0), kInt16Min, kInt16Max);
                if (!n) {
                    st = n.error();
                    break;
                }
                s.continuousCount = *n;
                s.continuousPrefix = s.continuousCount >= 1 ? parts.at(1).trimmed() : QString();
            } else {
                s.continuousPrefix.clear();
            }
            break;
        case IndexScanOrder:
            if (v.contains(QLatin1Char(','))) {
                const QStringList parts = v.split(QLatin1Char(','));
                if (parts.size() < 4) {
                    st = parser.error(item.id, v, QStringLiteral("has fewer than 4 values"));
                    break;
                }
                for (int i = 0; i < 4 && st; ++i)
                    st = byteField(item.id, parts.at(i), s.indexScanVertical[size_t(i)]);
            }
            break;
        case SearchMargin:
            if (v.contains(QLatin1Char(','))) {
                const QStringList parts = v.split(QLatin1Char(','));
                if (parts.size() < 8) {
                    st = parser.error(item.id, v, QStringLiteral("has fewer than 8 values"));
                    break;
                }
                for (int i = 0; i < 8 && st; ++i)
                    st = shortField(item.id, parts.at(i), s.searchWindow[size_t(i)]);
            }
            break;
        case SubFolders:
            if (!v.contains(QLatin1Char(','))) {
                auto n = parser.optionalInteger(item.id, v, 0, 255);
                if (!n) {
                    st = n.error();
                    break;
                }
                s.subFolders = *n;
                s.subFolderPrefix.clear();
            } else {
                const QStringList parts = v.split(QLatin1Char(','));
                auto n = parser.optionalInteger(item.id, parts.at(0), 0, 255);
                if (!n) {
                    st = n.error();
                    break;
                }
                s.subFolders = *n;
                s.subFolderPrefix = parts.at(1);
                if (s.subFolderPrefix.contains(QLatin1Char('|')))
                    s.subFolderPrefixes = s.subFolderPrefix.split(QLatin1Char('|'));
            }
            break;
        case IcrElimination:
        case OcrElimination: {
            auto n =
                parser.integer(item.id, v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            if (!n) {
                st = n.error();
                break;
            }
            if (*n >= 0 && *n <= 255) (item.id == IcrElimination ? s.icrElimination : s.ocrElimination) = *n;
            break;
        }
        default:
            break;
        }
        if (!st) return st.error();
    }
    // Setting 6 is read against the threshold in force, whatever their order.
    if (Status st = applySkipThreshold(s, s.skipThresholdText); !st)
        return parser.error(SkipThreshold, s.skipThresholdText, QStringLiteral("is not a pair of numbers"));
    return s;
}

} // namespace vendrel
