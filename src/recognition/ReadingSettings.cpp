#include "recognition/ReadingSettings.h"

#include "platform/ProgramSettingIds.h"
#include "platform/SheetSettingsItems.h"
#include "recognition/ReadingSettingIds.h"

#include <QRegularExpression>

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

    // The numeric value of a text, as settings 6, 57 and 62 take their
    // numbers: the number the text begins with, blanks left out, and 0 when
    // it begins with none ("", "x", "12abc" gives 12). Only a number outside
    // [low, high] fails.
    Result<int> numericValue(int id, const QString& text, int low, int high) const
    {
        QString t;
        for (QChar c : text)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) t += c;
        static const QRegularExpression leading(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
        const QRegularExpressionMatch m = leading.match(t);
        double v = 0;
        if (m.hasMatch()) {
            QString number = m.captured(0);
            number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
            v = number.toDouble();
        }
        if (!std::isfinite(v) || v < low - 0.5 || v > high + 0.5)
            return error(id, text, QStringLiteral("is out of range %1 to %2").arg(low).arg(high));
        const int n = roundEven(v);
        if (n < low || n > high)
            return error(id, text, QStringLiteral("is out of range %1 to %2").arg(low).arg(high));
        return n;
    }

private:
    const SheetSettingsSource& m_source;
};

constexpr int kInt16Max = std::numeric_limits<qint16>::max();
constexpr int kInt16Min = std::numeric_limits<qint16>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// One reading setting: its number (named, with the caption its settings row
// carries, in ReadingSettingIds.h), the range each of its numbers must lie
// in (none for a text), its text when the sheet's settings name none, and
// what its text fills.
struct SettingRow
{
    int id;
    int low, high;
    const char* byDefault;
    Status (*read)(const SettingRow& row, const SettingParser& parser, const QString& text,
                   ReadingSettings& s);
};

// A plain number, into its field. A setting only the mark decision reads
// names ForTheDecision: it is kept by its number (decisionNumbers) for
// markDecisionSettingsFor, so the settings value gains no field.
constexpr int ReadingSettings::*ForTheDecision = nullptr;

template <int ReadingSettings::*field>
Status number(const SettingRow& row, const SettingParser& parser, const QString& text, ReadingSettings& s)
{
    auto n = parser.integer(row.id, text, row.low, row.high);
    if (!n) return n.error();
    if constexpr (field == ForTheDecision)
        s.decisionNumbers[row.id] = *n;
    else
        s.*field = *n;
    return {};
}

// The numbers of a list of `count`, when the text holds a comma; otherwise the
// field keeps what it holds.
template <std::size_t count, std::array<int, count> ReadingSettings::*field>
Status numberList(const SettingRow& row, const SettingParser& parser, const QString& text, ReadingSettings& s)
{
    if (!text.contains(QLatin1Char(','))) return {};
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < qsizetype(count))
        return parser.error(row.id, text, QStringLiteral("has fewer than %1 values").arg(count));
    std::array<int, count> numbers{};
    for (std::size_t i = 0; i < count; ++i) {
        auto n = parser.integer(row.id, parts.at(qsizetype(i)), row.low, row.high);
        if (!n) return n.error();
        numbers[i] = *n;
    }
    s.*field = numbers;
    return {};
}

Status readThreshold(const SettingRow& row, const SettingParser& parser, const QString& text,
                     ReadingSettings& s)
{
    if (Status st = number<&ReadingSettings::responseThreshold>(row, parser, text, s); !st) return st;
    s.thresholdOutOfRange = s.responseThreshold < 10 || s.responseThreshold > 40;
    return {};
}

// Setting 6 is read against the threshold in force once every setting is
// read, whatever their order (applySkipThreshold).
Status readSkipThreshold(const SettingRow&, const SettingParser&, const QString& text, ReadingSettings& s)
{
    s.skipThresholdText = text;
    return {};
}

// Two suffixes or more; fewer give the default's.
Status readSuffixes(const SettingRow& row, const SettingParser&, const QString& text, ReadingSettings& s)
{
    const QStringList parts = text.split(QLatin1Char(','));
    s.duplexSuffixes = parts.size() > 1 ? parts : QString::fromLatin1(row.byDefault).split(QLatin1Char(','));
    return {};
}

// "column,v1|v2|...": a column of 0 is off and needs no values.
Status readIdReplacement(const SettingRow& row, const SettingParser& parser, const QString& text,
                         ReadingSettings& s)
{
    IdReplacement& r = s.idReplacements[size_t(row.id - settings::IdReplace1)];
    const QStringList parts = text.split(QLatin1Char(','));
    auto column = parser.integer(row.id, parts.at(0), row.low, row.high);
    if (!column) return column.error();
    r.column = *column;
    if (r.column == 0) return {};
    if (parts.size() < 2) return parser.error(row.id, text, QStringLiteral("names a column but no values"));
    r.values = parts.at(1).split(QLatin1Char('|'));
    return {};
}

Status readDpi(const SettingRow& row, const SettingParser& parser, const QString& text, ReadingSettings& s)
{
    bool ok = false;
    const double dpi = text.trimmed().toDouble(&ok);
    if (text.trimmed().isEmpty())
        return parser.error(row.id, text, QStringLiteral("is empty where a number is needed"));
    if (!ok || !std::isfinite(dpi)) return parser.error(row.id, text, QStringLiteral("is not a number"));
    if (dpi < row.low || dpi > row.high)
        return parser.error(row.id, text,
                            QStringLiteral("is out of range %1 to %2").arg(row.low).arg(row.high));
    s.dpi = dpi;
    return {};
}

// "count,prefix" ("2," reads online tests). The count is the number before
// a comma: a text without one keeps the count at its default, so "2" alone
// is no online-test reading. Without a prefix reading is not continuous.
Status readContinuous(const SettingRow& row, const SettingParser& parser, const QString& text,
                      ReadingSettings& s)
{
    if (!text.contains(QLatin1Char(','))) {
        s.continuousPrefix.clear();
        return {};
    }
    const QStringList parts = text.split(QLatin1Char(','));
    auto n = parser.numericValue(row.id, parts.at(0), row.low, row.high);
    if (!n) return n.error();
    s.continuousCount = *n;
    s.continuousPrefix = s.continuousCount >= 1 ? parts.at(1).trimmed() : QString();
    return {};
}

// "count" or "count,PFX1|PFX2...".
Status readSubFolders(const SettingRow& row, const SettingParser& parser, const QString& text,
                      ReadingSettings& s)
{
    const bool withPrefix = text.contains(QLatin1Char(','));
    const QStringList parts = text.split(QLatin1Char(','));
    auto n = parser.numericValue(row.id, parts.at(0), row.low, row.high);
    if (!n) return n.error();
    s.subFolders = *n;
    s.subFolderPrefix = withPrefix ? parts.at(1) : QString();
    if (withPrefix && s.subFolderPrefix.contains(QLatin1Char('|')))
        s.subFolderPrefixes = s.subFolderPrefix.split(QLatin1Char('|'));
    return {};
}

// Any whole number is taken as text, but only one in the range is used;
// another leaves the setting as it was.
template <int ReadingSettings::*field>
Status numberIfInRange(const SettingRow& row, const SettingParser& parser, const QString& text,
                       ReadingSettings& s)
{
    auto n = parser.integer(row.id, text, kIntMin, kIntMax);
    if (!n) return n.error();
    if (*n >= row.low && *n <= row.high) s.*field = *n;
    return {};
}

using RS = ReadingSettings;
using namespace settings;

const SettingRow Rows[] = {
    {ResponseThreshold, kInt16Min, kInt16Max, "30", readThreshold},
    {SkipThreshold, kInt16Min, kInt16Max, "", readSkipThreshold},
    {FormIdLength, 0, 255, "0", number<&RS::candidateIdLength>},
    {SorterLength, 0, 255, "0", number<&RS::testIdLength>},
    {OcrReadAngle, kInt16Min, kInt16Max, "0", number<&RS::ocrAngle>},
    {MaximumSkew, kInt16Min, kInt16Max, "10", number<&RS::maximumSkew>},
    {StoreImages, 0, 255, "0", number<&RS::storeImages>},
    {MultiPageSheetSuffixes, 0, 0, "A,B", readSuffixes},
    {IdReplace1, 0, 255, "0", readIdReplacement},
    {IdReplace2, 0, 255, "0", readIdReplacement},
    {IdReplace3, 0, 255, "0", readIdReplacement},
    {AutoId, 0, 255, "0", number<&RS::autoId>},
    {LeadingZero, 0, 255, "0", number<&RS::leadingZero>},
    {BlackWhiteThreshold, 0, 255, "128", number<&RS::blackWhiteThreshold>},
    {ReadIndicators, 0, 255, "2", number<&RS::indicators>},
    {SheetDpi, 10, 1200, "100", readDpi},
    {SaveAsJpeg, 0, 255, "0", number<&RS::saveAsJpeg>},
    {AutoAcceptSkew, 0, 255, "0", number<&RS::autoAcceptSkew>},
    {ContinuousReading, kInt16Min, kInt16Max, "0,", readContinuous},
    {UploadData, 0, 255, "0", number<&RS::upload>},
    {IndexScanOrder, 0, 255, "0,0,0,0", numberList<4, &RS::indexScanVertical>},
    {SearchMargin, kInt16Min, kInt16Max, "0,0,0,0,0,0,0,0", numberList<8, &RS::searchWindow>},
    {SubFolders, 0, 255, "0", readSubFolders},
    {SortProbable, 0, 255, "0", number<&RS::probableSort>},
    {SortMultiple, 0, 255, "0", number<&RS::multipleSort>},
    {IcrElimination, 0, 255, "100", numberIfInRange<&RS::icrElimination>},
    {OcrElimination, 0, 255, "100", numberIfInRange<&RS::ocrElimination>},
};

const SettingRow* rowOf(int id)
{
    for (const SettingRow& row : Rows)
        if (row.id == id) return &row;
    return nullptr;
}

} // namespace

ReadingSettings::ReadingSettings()
{
    const SheetSettingsSource none;
    const SettingParser parser(none);
    for (const SettingRow& row : Rows) {
        [[maybe_unused]] const Status st = row.read(row, parser, QString::fromLatin1(row.byDefault), *this);
        Q_ASSERT(st);
    }
    applySkipThreshold(*this, skipThresholdText);
}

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
    const SettingRow& row = *rowOf(settings::SkipThreshold);
    SheetSettingsSource none;
    SettingParser parser(none);
    const QStringList parts = text.split(QLatin1Char(','));
    auto upper = parser.numericValue(row.id, parts.at(0), row.low, row.high);
    if (!upper) return upper.error();
    auto lower = parser.numericValue(row.id, parts.at(1), row.low, row.high);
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
    for (const SheetSettingsText::Item& item : items) {
        const SettingRow* row = rowOf(item.id);
        if (!row) continue;
        if (Status st = row->read(*row, parser, item.value, s); !st) return st.error();
    }
    if (Status st = applySkipThreshold(s, s.skipThresholdText); !st)
        return parser.error(settings::SkipThreshold, s.skipThresholdText,
                            QStringLiteral("is not a pair of numbers"));
    return s;
}

} // namespace vendrel
