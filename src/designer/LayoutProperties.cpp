/*
 * Checks and converts the property panel's texts and stores the result. checkLayoutPanel turns
 * typed text into LayoutProperties, and updateLayoutProperties writes those values together with
 * the edited block positions. Two readings of numbers are in use: the panel's boxes take the
 * leading number of a text, while block positions must be numbers as a whole. The remaining
 * functions format or convert values for display and for the SHEETDPI text.
 */
#include "designer/LayoutProperties.h"

#include "core/Database.h"
#include "core/Language.h"
#include "layout/LayoutModel.h"
#include "layout/SheetSettingsText.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

// Ties a box to its text and its upper limit; the lower limit is 1 for every box. The range text
// is what the operator reads, so it has to change together with highest.
struct BoxRule
{
    LayoutPanelBox box;
    const QString LayoutPanelText::*text;
    double highest;
    const char* range;
};

// The order matters twice: the first failing row decides which box is refused, and
// checkLayoutPanel picks the converted values by their index here, such as values[2] for the
// columns.
const BoxRule kRules[] = {
    {LayoutPanelBox::SpacingX, &LayoutPanelText::spacingX, 999, " 1-999!"},
    {LayoutPanelBox::SpacingY, &LayoutPanelText::spacingY, 999, " 1-999!"},
    {LayoutPanelBox::Columns, &LayoutPanelText::columns, 199, " 1-199!"},
    {LayoutPanelBox::Rows, &LayoutPanelText::rows, 199, " 1-199!"},
    {LayoutPanelBox::BubbleWidth, &LayoutPanelText::bubbleWidth, 100, " 1-100!"},
    {LayoutPanelBox::BubbleHeight, &LayoutPanelText::bubbleHeight, 100, " 1-100!"},
    {LayoutPanelBox::IndexWidth, &LayoutPanelText::indexWidth, 20, " 1-20!"},
    {LayoutPanelBox::IndexHeight, &LayoutPanelText::indexHeight, 20, " 1-20!"},
};

// A number typed into a box: the one its text starts with, blanks ignored.
double boxNumber(const QString& text)
{
    return SqlDialect::leadingNumberSkippingBlanks(text);
}

std::optional<double> strictNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

std::optional<LayoutPanelRefusal> checkLayoutPanel(const LayoutPanelText& text, LayoutProperties* out)
{
    const QString title = text.title.trimmed();
    if (title.isEmpty())
        return LayoutPanelRefusal{LayoutPanelBox::Title,
                                  languageText(369, QStringLiteral("ENTER SHEET LAYOUT TITLE!"))};
    if (title.size() > MaxLayoutTitleLength)
        return LayoutPanelRefusal{
            LayoutPanelBox::Title,
            QStringLiteral("The layout title can hold at most %1 characters.").arg(MaxLayoutTitleLength)};
    double values[std::size(kRules)];
    for (size_t i = 0; i < std::size(kRules); ++i) {
        const BoxRule& rule = kRules[i];
        values[i] = boxNumber(text.*rule.text);
        // Written as a negated range so that a value that is not a number is refused too. An empty
        // box reads as 0 and fails here.
        if (!(values[i] >= 1 && values[i] <= rule.highest))
            return LayoutPanelRefusal{rule.box, languageText(366, QStringLiteral("VALUE SHOULD BE BETWEEN")) +
                                                    QLatin1String(rule.range)};
    }
    // Reached only when every box has passed, so a refusal leaves out untouched; a null out makes
    // the call a mere test.
    if (out) {
        out->title = title;
        out->spacingX = float(values[0]);
        out->spacingY = float(values[1]);
        // Rounding comes after the range test and cannot leave the range: 199.4 columns are
        // already refused, while 2.5 become 2 and 3.5 become 4.
        out->columns = int(roundHalfEven(values[2]));
        out->rows = int(roundHalfEven(values[3]));
        out->bubbleWidth = float(values[4]);
        out->bubbleHeight = float(values[5]);
        out->indexWidth = int(roundHalfEven(values[6]));
        out->indexHeight = int(roundHalfEven(values[7]));
        out->numericStart = text.numericStart == 0 ? 0 : 1;
    }
    return std::nullopt;
}

QString panelNumberText(double value)
{
    // The two fixed decimals guarantee a point, so only zeros of the fraction are cut: 60.50 gives
    // 60.5 and 100.00 gives 100, not 1.
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString spacingTextOnLeave(const QString& text)
{
    const double v = boxNumber(text);
    if (!text.contains(QLatin1Char('.'))) return panelNumberText(std::trunc(v));
    return panelNumberText(roundHalfEven(v, 2));
}

int spanMillimetres(float spacing, int cells)
{
    // Spacing is in dots of 1/300 inch: 60 dots and 39 cells make 2400 dots, 8 inches or 203.2 mm,
    // shown as 203.
    const float dots = spacing * float(cells + 1);
    return int(roundHalfEven(double(dots) / 300.0 * 25.4));
}

QString sheetDpiWithIndex(const QString& storedSheetDpi, int indexWidth, int indexHeight, int numericStart)
{
    // Everything after the first semicolon is replaced: "30;7,7;1" with an index of 5 by 6 and
    // digit order 0 becomes "30;5,6;0".
    const QString margins = storedSheetDpi.section(QLatin1Char(';'), 0, 0);
    return QStringLiteral("%1;%2,%3;%4").arg(margins).arg(indexWidth).arg(indexHeight).arg(numericStart);
}

std::optional<QString> blockGridCellRefusal(const QString& text)
{
    if (text.trimmed().isEmpty()) return languageText(387, QStringLiteral("INVALID VALUE!"));
    // BOXX and BOXY are single precision: a number beyond its range does not fit the field.
    const auto value = strictNumber(text);
    // For example, 1e39 is a valid double but is refused here, as single precision ends near
    // 3.4e38.
    if (!value || std::abs(*value) > double(std::numeric_limits<float>::max()))
        return languageText(389, QStringLiteral("Invalid Input!"));
    return std::nullopt;
}

Status updateLayoutProperties(const Connection& db, qint64 sheetId, const LayoutProperties& p,
                              const std::vector<BlockPositionEdit>& positions)
{
    // Block positions and the sheet row share this transaction; each early return below leaves
    // before the commit.
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    for (const BlockPositionEdit& edit : positions) {
        // The texts are parsed again here, so a position that did not pass through
        // blockGridCellRefusal still cannot store something other than a number.
        const auto x = strictNumber(edit.x), y = strictNumber(edit.y);
        if (!x || !y)
            return Error(-1, QStringLiteral("The position of block %1 is not a number.").arg(edit.blockId));
        if (Status st = database().execute(
                QStringLiteral("UPDATE T600BLOCK SET BOXX=?, BOXY=? WHERE SHEETID=? AND BLOCKID=?"), db,
                {*x, *y, sheetId, edit.blockId});
            !st)
            return st;
    }
    auto rs =
        database().query(QStringLiteral("SELECT SHEETDPI FROM T600SHEET WHERE SHEETID=?"), db, {sheetId});
    if (!rs) return rs.error();
    // Without a T600SHEET row for the identifier this part is skipped, and the call still
    // succeeds.
    if (!rs->eof()) {
        const QString dpi = sheetDpiWithIndex(
            SheetSettingsText::sheetDpiParts(rs->text(QStringLiteral("SHEETDPI"))).join(QLatin1Char(';')),
            p.indexWidth, p.indexHeight, p.numericStart);
        // Spacing is rounded again as a double, because a float of 60.1 widens to about 60.0999985
        // and would be stored that way.
        if (Status st = database().execute(
                QStringLiteral(
                    "UPDATE T600SHEET SET SHEETNM=?, BXWDTH=?, BXHGHT=?, SHTWD=?, SHTHT=?, BXDISTH=?, "
                    "BXDISTV=?, SHEETDPI=? WHERE SHEETID=?"),
                db,
                {p.title, double(p.bubbleWidth), double(p.bubbleHeight), p.columns, p.rows,
                 roundHalfEven(p.spacingX, 2), roundHalfEven(p.spacingY, 2), dpi, sheetId});
            !st)
            return st;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

} // namespace vendrel
