#pragma once

#include "platform/Error.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel::exports {

// The rules of a workbook's data sheet as the callers pass them in their
// stored forms (the "FLDS", "VALS", "CLRS", "HIGHRWCLCO", "GRPFLDS" and
// "SUMTYPE" texts), checked and taken apart before anything is written.

// Excel's classic palette: colour index 1 to 56 as 0xRRGGBB.
unsigned paletteColour(int colourIndex);
inline constexpr int PaletteSize = 56;

// Value colours ("FLDS" and "VALS" both given): a field's cell takes the
// colour when its value is Null or blank (value "NULL", any case) or equals
// the value exactly. Field names compare with their case.
struct ValueColourRule
{
    QString field;
    QString value;
    int colour = 0;
};

// Row comparison ("FLDS" without "VALS"): the whole row takes a colour when
// the two fields agree ("=", the colour of "CLRS") or differ ("<>", yellow).
struct RowComparisonRule
{
    int firstField = -1;
    QString op;
    int secondField = -1;
};

// One cell of the highlight list: row 0 is the header, row k the k-th
// record; column 0 the first field.
struct HighlightCell
{
    int row = 0;
    int column = 0;
    int colour = 0;
};

struct ParsedColourRules
{
    QList<ValueColourRule> valueColours;
    QList<RowComparisonRule> rowComparisons;
    int equalRowColour = 0;
    QList<HighlightCell> highlights;
};

// Takes the colour texts apart against the recordset's fields. A malformed
// item (a rule without its three parts, a value colour without its value or
// colour, a highlight that is not three numbers, a colour that is no palette
// index, a row comparison naming a field the recordset lacks, a highlight
// outside the records) fails with a message that names it.
Result<ParsedColourRules> parseColourRules(const Recordset& rs, const QString& fields, const QString& values,
                                           const QString& colours, const QString& highlights);

// The leading-number conversion of a colour text ("3" -> 3, "3x" -> 3, "x" -> 0).
int leadingNumber(const QString& text);

// The summary codes of "SUMTYPE" as whole items ("11" is not "1").
struct SummaryCodes
{
    bool countOfValues = false; // 11
    bool sumOfValues = false;   // 12
    bool countPerValue = false; // 1
    bool sumPerValue = false;   // 2
    bool any() const { return countOfValues || sumOfValues || countPerValue || sumPerValue; }
};
SummaryCodes parseSummaryCodes(const QString& codes);

// The group fields of "GRPFLDS", upper case, as whole items.
QSet<QString> parseGroupFields(const QString& groupFields);

// The sheet layouts whose export gets the single-choice tally.
bool isTallyLayout(int sheetLayoutId);

// The value of a text field as a cell holds it: a number for a plain
// decimal of at most 15 significant digits without a leading zero (after
// trimming blanks), otherwise the trimmed text; nothing for a blank.
// "12E3", "1,234", "007", " 07" and a 16-digit identifier stay texts.
std::optional<double> plainDecimal(const QString& trimmed);

// A COUNTIF / SUMIF criterion that matches exactly `value`, as a formula's
// text literal: "=" and the value, its quotes doubled and the wildcards
// *, ? and ~ escaped with ~, in double quotes. A"B -> "=A""B".
QString exactCriterion(const QString& value);

// A sheet name as a formula writes it before "!": quoted when it holds
// anything beyond letters, digits and "_", its quotes doubled.
QString sheetPrefix(const QString& sheetName);

} // namespace vendrel::exports
