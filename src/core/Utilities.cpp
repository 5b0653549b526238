#include "core/CMGEN.h"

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
    return std::nearbyint(value * scale) / scale;
}

// "00" number format: at least two digits, a minus sign before them.
QString twoDigits(qint64 v)
{
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(2, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

// Seconds between two times, each taken to the whole second.
qint64 wholeSeconds(const QDateTime& from, const QDateTime& to)
{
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
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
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
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::QDate:
        return double(epoch.date().daysTo(v.toDate()));
    case QMetaType::QDateTime:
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
    if (ka == VariantKind::Other || kb == VariantKind::Other)
        return Error(13, QStringLiteral("Type mismatch"));
    if (ka == VariantKind::Null || kb == VariantKind::Null) return false;
    if (ka == VariantKind::Number && kb == VariantKind::Number) return numberOf(a) < numberOf(b);
    if (ka == VariantKind::Text && kb == VariantKind::Text)
        return a.toString().compare(b.toString(), Qt::CaseSensitive) < 0;
    return ka == VariantKind::Number;
}

Status quickSort(QVariantList& v, int inLow, int inHi)
{
    const QVariant pivot = v[(inLow + inHi) / 2];
    int lo = inLow, hi = inHi;
    while (lo <= hi) {
        for (;;) {
            auto less = variantLess(v[lo], pivot);
            if (!less) return less.error();
            if (!(*less && lo < inHi)) break;
            ++lo;
        }
        for (;;) {
            auto less = variantLess(pivot, v[hi]);
            if (!less) return less.error();
            if (!(*less && hi > inLow)) break;
            --hi;
        }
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

double CMGEN::RoundUp(double dVal)
{
    double v = dVal;
    for (int decimals = 3; decimals >= 0; --decimals)
        v = roundHalfEven(v + 0.00001, decimals);
    return v + 0.0; // no negative zero
}

QString CMGEN::GetTimeDiff(const QDateTime& StartD, const QDateTime& EndD)
{
    if (!StartD.isValid() || !EndD.isValid()) return {};
    if (StartD == EndD) return QStringLiteral("00:00:00");
    if (StartD > EndD) return {};
    const qint64 s = wholeSeconds(StartD, EndD);
    const qint64 h = s / 3600;
    const qint64 m = (s - 3600 * h) / 60;
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') +
           twoDigits(s - 3600 * h - 60 * m);
}

QString CMGEN::GetLeftTime(const QDateTime& ST, const QDateTime& ET, int RCNT, int TCNT)
{
    const qint64 s = (ST.isValid() && ET.isValid()) ? wholeSeconds(ST, ET) : 0;
    const qint64 done = RCNT == 0 ? 1 : RCNT;
    const auto r = qint64(std::nearbyint(double(s) / double(done) * double(TCNT - done)));
    return twoDigits(r / 3600) + QLatin1Char(':') + twoDigits((r / 60) % 60) + QLatin1Char(':') +
           twoDigits(r % 60);
}

Status CMGEN::ShuffleArray(QVariantList& InArray, QVariantList* Array2)
{
    const qsizetype n = InArray.size();
    if (Array2 && Array2->size() < n) return Error(9, QStringLiteral("Subscript out of range"));
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), generator());
    auto apply = [&order, n](QVariantList& list) {
        QVariantList shuffled = list;
        for (qsizetype i = 0; i < n; ++i)
            shuffled[i] = list[order[size_t(i)]];
        list = std::move(shuffled);
    };
    apply(InArray);
    if (Array2) apply(*Array2);
    return {};
}

QString CMGEN::GetExtension(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : FileName.mid(dot + 1);
}

Result<qint16> CMGEN::Random(qint16 Lowerbound, qint16 Upperbound)
{
    const int count = int(Upperbound) - int(Lowerbound) + 1;
    if (count > 32767 || count < -32768) return Error(6, QStringLiteral("Overflow"));
    if (count >= 1) return qint16(std::uniform_int_distribution<int>(Lowerbound, Upperbound)(generator()));
    // Bounds given the wrong way round keep the old formula's answer.
    const double r = double(generator()() >> 8) / 16777216.0;
    return qint16(std::floor(count * r + Lowerbound));
}

void CMGEN::SeedRandom(quint32 seed)
{
    generator().seed(seed);
}

QString CMGEN::REMOVECHARS(const QString& PSTR, bool D, bool A, bool S)
{
    QString out;
    out.reserve(PSTR.size());
    for (QChar c : PSTR) {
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

Result<QByteArray> CMGEN::ReadPhotoData(const QString& SourceFile)
{
    const QFileInfo info(SourceFile);
    if (!info.exists() || info.isDir()) return QByteArray(1, '\0');
    QFile f(SourceFile);
    if (!f.open(QIODevice::ReadOnly))
        return Error(75, QStringLiteral("Path/File access error: %1").arg(SourceFile));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Error(57, QStringLiteral("Device I/O error: %1").arg(SourceFile));
    if (bytes.isEmpty()) return QByteArray(1, '\0');
    return bytes;
}

Status CMGEN::QuickSort(QVariantList& vArray, int inLow, int inHi)
{
    if (inLow > inHi) return {};
    if (inLow < 0 || inHi >= vArray.size()) return Error(9, QStringLiteral("Subscript out of range"));
    return quickSort(vArray, inLow, inHi);
}

} // namespace vendrel
