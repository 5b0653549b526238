/*
 * Checks the values typed for program settings and names the characters a setting takes. rules()
 * builds a table from setting number to Rule at its first call and only reads it afterwards.
 * checkSettingValue looks the setting up, lets Rule::accepts test the text and turns a failure
 * into a message number, its English text and a suffix showing valid values. settingKeyFilter is a
 * separate switch that does not consult the table, so a change to a rule may need a matching
 * change there.
 */
#include "examsetup/SettingRules.h"

#include <QList>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>

namespace vendrel {

namespace {

// The whole text as one number ("1.0" reads 1); nothing when it is not one.
std::optional<double> wholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || text.trimmed().isEmpty()) return std::nullopt;
    return v;
}

// The number an item begins with, leading blanks skipped; 0 when none.
double leadingNumber(const QString& item)
{
    // Takes a sign, digits and at most one point, and stops at the first other character: "12abc"
    // gives 12, " -3.5x" gives -3.5 and "1e3" gives 1.
    int i = 0;
    while (i < item.size() && item[i] == QLatin1Char(' '))
        ++i;
    int j = i;
    if (j < item.size() && (item[j] == QLatin1Char('-') || item[j] == QLatin1Char('+'))) ++j;
    bool digits = false, point = false;
    while (j < item.size()) {
        const QChar c = item[j];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        ++j;
    }
    // A lone sign or point counts as 0, like an empty item.
    if (!digits) return 0;
    return item.mid(i, j - i).toDouble();
}

using ItemCheck = std::function<bool(const QString&)>;

// Both limits belong to the range. An item without a number counts as 0, so it passes a range that
// starts at 0 and fails one that starts at 1.
ItemCheck inRange(double a, double b)
{
    return [a, b](const QString& item) {
        const double n = leadingNumber(item);
        return n >= a && n <= b;
    };
}
ItemCheck atLeast(double a)
{
    return [a](const QString& item) { return leadingNumber(item) >= a; };
}
ItemCheck zeroOrOne()
{
    return [](const QString& item) {
        const double n = leadingNumber(item);
        return n == 0 || n == 1;
    };
}
ItemCheck notEmpty()
{
    // The item is not trimmed, so a single blank passes.
    return [](const QString& item) { return !item.isEmpty(); };
}

// The test for one setting. form decides which of the three lists accepts() reads. The functions
// below fill the members by position, so a new member or another order must be carried over to
// them.
struct Rule
{
    enum class Form
    {
        NumberList,
        NumberRange,
        TextList,
        Items
    };
    Form form;
    QList<double> numbers;      // NumberList; NumberRange: a, b
    QStringList texts;          // TextList
    QList<ItemCheck> items;     // Items: one check per item
    bool offValueFirst = false; // the text "0" is accepted at once
    int messageNumber = 0;
    QString suffix;

    bool accepts(const QString& value) const
    {
        // "0" is a single item and would fail the count below, so it is tested first. The match is
        // exact: " 0" goes on to the item checks.
        if (offValueFirst && value == QLatin1String("0")) return true;
        switch (form) {
        case Form::NumberList: {
            const auto n = wholeNumber(value);
            return n && numbers.contains(*n);
        }
        case Form::NumberRange: {
            const auto n = wholeNumber(value);
            return n && *n >= numbers[0] && *n <= numbers[1];
        }
        case Form::TextList:
            // Case and blanks matter here: setting 46 refuses "1.0", which setting 1 accepts as a
            // number.
            return texts.contains(value);
        case Form::Items: {
            const QStringList parts = value.split(QLatin1Char(','));
            // Must come before the loop, which indexes items by the position in parts. Empty parts
            // are kept: for setting 33, "5," gives "5" and "", and the second counts as 0 and
            // fails the range 1 to 50.
            if (parts.size() != items.size()) return false;
            for (int i = 0; i < parts.size(); ++i)
                if (!items[i](parts[i])) return false;
            return true;
        }
        }
        return false;
    }
};

Rule numberList(QList<double> values, int message, const char* suffix)
{
    return Rule{Rule::Form::NumberList, std::move(values), {}, {}, false, message, QString::fromUtf8(suffix)};
}
Rule numberRange(double a, double b, int message, const char* suffix)
{
    return Rule{Rule::Form::NumberRange, {a, b}, {}, {}, false, message, QString::fromUtf8(suffix)};
}
Rule textList(QStringList values, int message, const char* suffix)
{
    return Rule{Rule::Form::TextList, {}, std::move(values), {}, false, message, QString::fromUtf8(suffix)};
}
// A comma always separates, so no item can contain one.
Rule itemList(QList<ItemCheck> items, int message, const char* suffix, bool offValueFirst = false)
{
    return Rule{Rule::Form::Items,        {}, {}, std::move(items), offValueFirst, message,
                QString::fromUtf8(suffix)};
}
QList<ItemCheck> repeated(int k, const ItemCheck& check)
{
    QList<ItemCheck> list;
    for (int i = 0; i < k; ++i)
        list << check;
    return list;
}

const std::map<int, Rule>& rules()
{
    // Built once; C++ makes concurrent first calls wait until it is finished.
    static const std::map<int, Rule> table = [] {
        std::map<int, Rule> t;
        // emplace keeps an entry that is already there, so a setting number listed twice would
        // keep its first rule.
        auto add = [&t](std::initializer_list<int> ids, const Rule& rule) {
            for (int id : ids)
                t.emplace(id, rule);
        };
        add({1, 19, 26, 29}, numberList({0, 1}, 842, " [0, 1]"));
        add({47}, numberList({100, 150, 200, 250, 300}, 842, " [100,150,200,250,300]"));
        add({5}, numberRange(1, 100, 843, " [1-100]"));
        add({6}, itemList(repeated(2, inRange(0, 100)), 844, " [0, 15]", true));
        add({7, 13}, numberRange(0, 50, 843, " [1-50]"));
        // The upper limit is below 2^53, so a double holds it exactly.
        add({9, 11, 15, 17}, numberRange(1, 999999999999999.0, 843, " [1-999999999999999]"));
        add({21}, itemList(repeated(4, inRange(1, 1500)), 843, " [1-1500,1-1500,1-1500,1-1500]"));
        add({23}, numberRange(0, 5, 842, " [0,1,2,3,4,5]"));
        add({24}, numberList({0, 90, 270}, 842, " [0,90,270]"));
        add({25}, numberRange(0, 30, 843, " [0-30]"));
        add({27, 30, 40, 52, 55}, numberList({0, 1, 2}, 842, " [0,1,2]"));
        add({32}, itemList(repeated(2, notEmpty()), 844, " [A,B]"));
        add({33}, itemList(repeated(2, inRange(1, 50)), 843, " [1-50,1-50]"));
        add({34}, numberList({1, 2, 3}, 842, " [1,2,3]"));
        add({35}, itemList({notEmpty(), inRange(1, 12)}, 844, " [Courier New,5]"));
        // Bars part the choices, since commas would raise the item count. "0" alone passes, but
        // "0,A|B" does not, as its first item is below 1.
        add({36, 37, 38}, itemList({atLeast(1), notEmpty()}, 844, " [1,A|B|C|D|E|F|G|H|I|J]", true));
        add({39}, numberList({0, 1, 2}, 842, " [0,1,2]"));
        add({41}, itemList(repeated(2, inRange(1, 500)), 843, " [1-500,1-500]"));
        add({42}, numberRange(1, 255, 843, " [1-255]"));
        add({43}, numberList({0, 1, 2}, 842, " [0,1,2]"));
        add({61}, numberList({0, 1, 2, 3}, 842, " [0,1,2,3]"));
        add({44}, numberRange(1, 50, 843, " [1-50]"));
        add({45}, textList({QStringLiteral("A"), QStringLiteral("B")}, 842, " [A, B]"));
        add({46, 51, 58}, textList({QStringLiteral("0"), QStringLiteral("1")}, 842, " [0,1]"));
        add({48},
            itemList(repeated(5, notEmpty()), 844, " [CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER]"));
        // "1,-0.5" passes, as the second item need only hold something; "2,0" is refused for its
        // first item.
        add({50}, itemList({zeroOrOne(), notEmpty()}, 844, " [0,0 / 1,0 / 1,-0.5]"));
        add({57}, itemList({atLeast(1), notEmpty()}, 844, " [1,scan]", true));
        add({59}, itemList(repeated(4, inRange(0, 1)), 843, " [0/1,0/1,0/1,0/1]"));
        // Four x,y pairs in one text make eight items; seven or nine are refused.
        add({60, 75, 76}, itemList(repeated(8, inRange(0, 1500)), 843,
                                   " [LTx:0-1500,LTy:0-1500,RTx:0-1500,RTy:0-1500,LBx:0-1500,LBy:0-1500,RBx:"
                                   "0-1500,RBy:0-1500]"));
        add({62}, itemList({atLeast(1), notEmpty()}, 844, " [1,scan]", true));
        add({64, 65}, numberRange(0, 4, 842, " [0,1,2,3,4]"));
        add({71, 72}, numberRange(0, 255, 843, " [0-255]"));
        return t;
    }();
    return table;
}

// Each message number used in rules() needs a case here, or its refusal would carry an empty text.
QString englishOf(int number)
{
    switch (number) {
    case 842:
        return QStringLiteral("INVALID VALUE, VALID VALUES ARE");
    case 843:
        return QStringLiteral("INVALID VALUE, VALID VALUES BETWEEN");
    case 844:
        return QStringLiteral("INVALID VALUE, VALID VALUES LIKE");
    }
    return {};
}

} // namespace

std::optional<ValueRefusal> checkSettingValue(int settingId, const QString& value)
{
    const auto it = rules().find(settingId);
    // A setting without a rule, such as 28, takes any text.
    if (it == rules().end() || it->second.accepts(value)) return std::nullopt;
    // Setting 24 with "45" gives 842, "INVALID VALUE, VALID VALUES ARE" and " [0,90,270]"; the
    // leading blank lets the suffix follow the text directly.
    return ValueRefusal{it->second.messageNumber, englishOf(it->second.messageNumber), it->second.suffix};
}

// Names characters, not values: "2790" for setting 24 covers 0, 90 and 270 but also 97, which only
// checkSettingValue refuses.
std::optional<QString> settingKeyFilter(int settingId)
{
    switch (settingId) {
    case 1:
    case 19:
    case 26:
    case 29:
    case 46:
    case 51:
    case 58:
    case 70:
        return QStringLiteral("01");
    case 6:
    case 21:
    case 33:
    case 41:
    case 60:
    case 67:
    case 68:
    case 69:
    case 74:
    case 75:
    case 76:
        // The comma is needed where a rule splits the text into items, as for 21 and 33; a new
        // setting of that kind must not be left to the default below.
        return QStringLiteral("1234567890,");
    case 23:
        return QStringLiteral("012345");
    case 24:
        return QStringLiteral("2790");
    case 27:
    case 30:
    case 40:
    case 43:
    case 55:
        return QStringLiteral("012");
    case 28:
    case 32:
    case 35:
    case 36:
    case 37:
    case 38:
    case 48:
    case 49:
    case 54:
    case 56:
    case 57:
    case 66:
        // Some of these rules take words, such as "Courier New,5" for 35, so no set of characters
        // is named.
        return std::nullopt;
    case 34:
        return QStringLiteral("123");
    case 39:
    case 61:
        return QStringLiteral("0123");
    case 45:
        return QStringLiteral("AB");
    case 47:
        return QStringLiteral("01235");
    case 50:
        // Minus and point are there for values such as "1,-0.5".
        return QStringLiteral("1234567890,-.");
    case 59:
        return QStringLiteral("01,");
    case 62:
        return QStringLiteral("|_-.;'+=[]{}()1234567890,ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case 64:
    case 65:
        return QStringLiteral("01234");
    default:
        // Also the answer for numbers not listed above. Setting 52 gets all ten digits, though its
        // rule takes only 0, 1 and 2.
        return QStringLiteral("1234567890");
    }
}

} // namespace vendrel
