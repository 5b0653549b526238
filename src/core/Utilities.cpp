/*
 * Holds free-standing helpers for mark rounding, time texts, random draws, variant sorting,
 * character filtering, file bytes and folder paths. Random draws share one lazily created
 * generator, so every draw moves the sequence on for the next caller and a reseed affects them
 * all. Sorting runs from a bounds check through a recursive partition to a variant comparison
 * whose type errors travel back up as a Status. The two folder functions are a pair: one shortens
 * a path for storage, the other makes it usable again.
 */
#include "core/Utilities.h"

#include "platform/Errors.h"
#include "platform/NumericValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace vendrel {

namespace {

// One generator for the whole run, seeded once: reseeding from the clock at
// every call hands out equal numbers within one clock tick.
std::mt19937& generator()
{
    static std::mt19937 g{std::random_device{}()};
    return g;
}

// Rounding to n decimals with halves to even, as the marks have always been rounded.
double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the floating-point rounding mode in force; halves go to even only under
    // the default mode, so changing that mode elsewhere would change marks.
    return std::nearbyint(value * scale) / scale;
}

// "00" number format: at least two digits, a minus sign before them.
QString twoDigits(qint64 v)
{
    // The sign is taken off before padding, so -5 becomes "-05"; padding "-5" itself to two places
    // would add nothing. Longer numbers keep all their digits.
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(2, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

// Seconds between two times, each taken to the whole second.
qint64 wholeSeconds(const QDateTime& from, const QDateTime& to)
{
    // Both ends lose their milliseconds before the subtraction: 10:00:00.900 to 10:00:01.100
    // counts as 1 second, where secsTo on the full times would give 0.
    auto whole = [](const QDateTime& t) {
        QDateTime w = t;
        w.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
        return w;
    };
    return whole(from).secsTo(whole(to));
}

enum class VariantKind
{
    Null,
    Number,
    Text,
    Other
};

VariantKind kindOf(const QVariant& v)
{
    if (v.isNull()) return VariantKind::Null;
    if (isNumericValue(v)) return VariantKind::Number;
    // Booleans, characters and dates compare as numbers too (numberOf).
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return VariantKind::Number;
    case QMetaType::QString:
    case QMetaType::QChar:
        return VariantKind::Text;
    default:
        return VariantKind::Other;
    }
}

// Dates compare as the platform's day numbers (days since 30 December 1899).
double numberOf(const QVariant& v)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True counts as -1, so it sorts before False.
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::QDate:
        return double(epoch.date().daysTo(v.toDate()));
    case QMetaType::QDateTime:
        // The time of day becomes the fraction of the day: noon on 1 January 1900 is 2.5, and a
        // bare time of 06:00 is 0.25.
        return double(epoch.msecsTo(v.toDateTime())) / 86400000.0;
    case QMetaType::QTime:
        return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    default:
        return v.toDouble();
    }
}

// a < b as the variant comparison says: a Null compares as false, a number
// sorts before a text, texts compare by their character codes.
Result<bool> variantLess(const QVariant& a, const QVariant& b)
{
    const VariantKind ka = kindOf(a), kb = kindOf(b);
    // Tested before Null, so an unsupported type is an error even when the other side is Null.
    if (ka == VariantKind::Other || kb == VariantKind::Other) return errors::typeMismatch();
    // A Null is neither below nor above anything, so it looks equal to both 1 and 2. That is no
    // strict weak ordering, which std::sort requires; do not hand this comparison to it.
    if (ka == VariantKind::Null || kb == VariantKind::Null) return false;
    if (ka == VariantKind::Number && kb == VariantKind::Number) return numberOf(a) < numberOf(b);
    if (ka == VariantKind::Text && kb == VariantKind::Text)
        return a.toString().compare(b.toString(), Qt::CaseSensitive) < 0;
    return ka == VariantKind::Number;
}

Status quickSort(QVariantList& v, int inLow, int inHi)
{
    // The pivot is a copy because the swaps below may move the element it came from. With [3, 1,
    // 2] the pivot is 1: the first pass swaps places 0 and 1, giving [1, 3, 2], and the recursion
    // on places 1 to 2 finishes with [1, 2, 3]. Equal elements may change their order, and an
    // error leaves the range partly sorted.
    const QVariant pivot = v[(inLow + inHi) / 2];
    int lo = inLow, hi = inHi;
    while (lo <= hi) {
        for (;;) {
            auto less = variantLess(v[lo], pivot);
            if (!less) return less.error();
            // The bound keeps the scan inside the range even when the comparison would let it run
            // on.
            if (!(*less && lo < inHi)) break;
            ++lo;
        }
        for (;;) {
            auto less = variantLess(pivot, v[hi]);
            if (!less) return less.error();
            if (!(*less && hi > inLow)) break;
            --hi;
        }
        // Both indexes move on even when the elements equal the pivot or lo and hi meet; without
        // that step the outer loop would never end.
        if (lo <= hi) {
            v.swapItemsAt(lo, hi);
            ++lo;
            --hi;
        }
    }
    if (inLow < hi)
        if (Status s = quickSort(v, inLow, hi); !s) return s;
    if (lo < inHi) return quickSort(v, lo, inHi);
    return {};
}

} // namespace

double roundMarks(double marks)
{
    double v = marks;
    // Rounding in steps can carry a mark upwards: 2.4445 goes to 2.445, 2.45, 2.5 and then 3,
    // where a single rounding would give 2. The small addition before each step lifts positive
    // halves over the tie.
    for (int decimals = 3; decimals >= 0; --decimals)
        v = roundHalfEven(v + 0.00001, decimals);
    return v + 0.0; // no negative zero
}

QString ElapsedTime::text(const QDateTime& start, const QDateTime& end)
{
    if (!start.isValid() || !end.isValid()) return {};
    if (start == end) return QStringLiteral("00:00:00");
    if (start > end) return {};
    const qint64 s = wholeSeconds(start, end);
    // 3725 seconds give 1 hour, 2 minutes and 5 seconds, "01:02:05". Hours are not wrapped into
    // days, so they can exceed two digits.
    const qint64 h = s / 3600;
    const qint64 m = (s - 3600 * h) / 60;
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') +
           twoDigits(s - 3600 * h - 60 * m);
}

QString ElapsedTime::remaining(const QDateTime& start, const QDateTime& now, int done, int total)
{
    // An invalid time counts as no time spent, which gives "00:00:00".
    const qint64 s = (start.isValid() && now.isValid()) ? wholeSeconds(start, now) : 0;
    // Zero finished items count as one, which avoids a division by zero. With 90 seconds for 3 of
    // 10 items, the estimate is 90 / 3 * 7 = 210 seconds, "00:03:30".
    const qint64 finished = done == 0 ? 1 : done;
    const auto r = qint64(std::nearbyint(double(s) / double(finished) * double(total - finished)));
    return twoDigits(r / 3600) + QLatin1Char(':') + twoDigits((r / 60) % 60) + QLatin1Char(':') +
           twoDigits(r % 60);
}

Status RandomNumbers::shuffle(QVariantList& list, QVariantList* other)
{
    const qsizetype n = list.size();
    // Checked before the first swap, so a failure leaves both lists untouched.
    if (other && other->size() < n) return errors::subscriptOutOfRange();
    // Each place swaps with one of itself and the places after it, drawn by
    // rounding (halves to even): the two ends of that range have half the
    // weight of the inner places, as shuffled copies have always been made.
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    for (qsizetype i = 0; i < n; ++i) {
        // With three items and i = 0 the draw covers 0 to 2, so places 0, 1 and 2 come up with
        // weights 1/4, 1/2 and 1/4.
        const auto j = qsizetype(std::nearbyint(draw(generator()) * double(n - 1 - i) + double(i)));
        if (j == i) continue;
        list.swapItemsAt(i, j);
        if (other) other->swapItemsAt(i, j);
    }
    return {};
}

QString fileExtension(const QString& fileName)
{
    // Looks at the whole string, so pass a bare name: "a.tar.gz" gives "gz", but a dot in a folder
    // name would count too.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

Result<qint16> RandomNumbers::between(qint16 lowest, qint16 highest)
{
    // Worked out in int because the full 16-bit range holds 65536 values, more than a qint16 can
    // count.
    const int count = int(highest) - int(lowest) + 1;
    if (count > 32767 || count < -32768) return errors::overflow();
    if (count >= 1) return qint16(std::uniform_int_distribution<int>(lowest, highest)(generator()));
    // Bounds given the wrong way round keep the old formula's answer.
    const double r = double(generator()() >> 8) / 16777216.0;
    // Here count is zero or negative, so the result runs down from lowest: between(10, 1) has
    // count -8 and gives 2 to 10, and a count of 0 gives lowest itself.
    return qint16(std::floor(count * r + lowest));
}

void RandomNumbers::seed(quint32 seed)
{
    // Restarts the sequence behind both shuffle and between; the same seed and the same calls then
    // repeat the same results.
    generator().seed(seed);
}

QString removeCharacters(const QString& text, int classes)
{
    // The classes combine as bits: Digits | Punctuation turns "A-1 b2" into "A b". Spaces and
    // characters beyond ASCII belong to no class and stay.
    const bool D = classes & Digits, A = classes & Letters, S = classes & Punctuation;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool punct =
            (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
        if ((S && punct) || (D && digit) || (A && letter)) continue;
        out.append(c);
    }
    return out;
}

Result<QByteArray> readFileBytes(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isDir()) return QByteArray(1, '\0');
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return errors::pathAccess(file);
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got without signalling a failure, so this test must precede the
    // empty check, or a failed read could pass for an empty file.
    if (f.error() != QFileDevice::NoError) return errors::deviceIo(file);
    if (bytes.isEmpty()) return QByteArray(1, '\0');
    return bytes;
}

Status sortRange(QVariantList& list, int low, int high)
{
    // An empty range succeeds before the bounds are looked at, so low 0 and high -1 work for an
    // empty list.
    if (low > high) return {};
    if (low < 0 || high >= list.size()) return errors::subscriptOutOfRange();
    return quickSort(list, low, high);
}

QString relativeToProgramFolder(const QString& folder, const QString& programFolder)
{
    if (folder.isEmpty() || programFolder.isEmpty() || QDir::isRelativePath(folder)) return folder;
    const QString base = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QString path = QDir::cleanPath(folder);
    const bool trailingSlash = folder.endsWith(QLatin1Char('/'));
    // Not an empty text, because resolveInProgramFolder returns that unchanged, while "./"
    // resolves back to the program folder.
    if (path == base) return QStringLiteral("./");
    // The added slash keeps "/opt/app2" from counting as inside "/opt/app". A folder outside is
    // returned in its original spelling.
    if (!path.startsWith(base + QLatin1Char('/'))) return folder;
    const QString relative = path.mid(base.size() + 1);
    return trailingSlash ? relative + QLatin1Char('/') : relative;
}

QString resolveInProgramFolder(const QString& stored, const QString& programFolder)
{
    if (stored.isEmpty()) return stored;
    QString path = stored;
    if (QDir::isRelativePath(path)) path = QDir(programFolder).filePath(path);
    path = QDir::cleanPath(path);
    // cleanPath strips a trailing slash except from a root, hence the test before adding one.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace vendrel
