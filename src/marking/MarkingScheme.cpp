/*
 * Turns scheme names and mark texts into values and back, touching no database. The evaluation
 * method travels as the last digit of the stored name: schemeName writes it and methodOfSchemeName
 * reads it back. checkBaseName and parseMark judge what was typed, fieldsOf tells which marks a
 * method uses, and attemptLimitOf finds a limit inside the name itself.
 */
#include "marking/MarkingScheme.h"

#include <QRegularExpression>

#include <cmath>

namespace vendrel::marking {

QString forbiddenBaseNameCharacters()
{
    return QStringLiteral("`~!@#$%^&+-*/\\|:;?_'<>=,");
}

QString schemeName(const QString& baseName, EvaluationMethod method)
{
    // Cutting first lets a stored name be passed in again: "SECTION A_2" with method 1 becomes
    // "SECTION A_1", not "SECTION A_2_1".
    const qsizetype cut = baseName.indexOf(QLatin1Char('_'));
    const QString base = (cut < 0 ? baseName : baseName.left(cut)).trimmed();
    return base + QLatin1Char('_') + QString::number(int(method));
}

EvaluationMethod methodOfSchemeName(const QString& name)
{
    if (!name.contains(QLatin1Char('_')) || name.isEmpty()) return EvaluationMethod::AnyWrongIsWrongOneMark;
    const QChar last = name.back();
    if (last >= QLatin1Char('0') && last <= QLatin1Char('3')) return EvaluationMethod(last.digitValue());
    return EvaluationMethod::AnyWrongIsWrongOneMark;
}

std::optional<NameProblem> checkBaseName(const QString& baseName)
{
    const QString base = baseName.trimmed();
    if (base.isEmpty()) return NameProblem::Empty;
    if (base.size() > kMaxBaseNameLength) return NameProblem::TooLong;
    const QString forbidden = forbiddenBaseNameCharacters();
    // Blanks at the ends are already trimmed, so a tab or line break is refused only inside the
    // name.
    for (const QChar c : base)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return NameProblem::ForbiddenCharacter;
    return std::nullopt;
}

std::optional<double> parseMark(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    static const QRegularExpression plainNumber(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!plainNumber.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v < 0 || v > kMaxMark) return std::nullopt;
    return v;
}

MethodFields fieldsOf(EvaluationMethod method)
{
    switch (method) {
    case EvaluationMethod::AnyWrongIsWrongOneMark:
        return {false, true, true};
    case EvaluationMethod::AnyWrongIsWrong:
    case EvaluationMethod::Proportional:
        return {true, true, false};
    case EvaluationMethod::AllRightNeeded:
        break;
    }
    return {false, false, false};
}

int attemptLimitOf(const QString& schemeName)
{
    const QString upper = schemeName.toUpper();
    if (!upper.contains(QLatin1String("TOP"))) return 0;
    // Drops the "_" and method digit, so "TOP 5_1" is searched as "TOP 5" and gives 5.
    const QString base = upper.size() >= 2 ? upper.left(upper.size() - 2) : QString();
    const qsizetype at = base.indexOf(QLatin1String("TOP"));
    if (at < 0) return 0;
    // The number at the start of the text after "TOP", as a leading-number read takes it.
    static const QRegularExpression leading(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = leading.match(base.mid(at + 3));
    if (!m.hasMatch()) return 0;
    // "TOP-3_1" gives 3 and "TOP2.5_1" gives 2; "TOP0.5_1" rounds to 0, which means no limit.
    const double n = std::fabs(m.captured(1).toDouble());
    return int(std::nearbyint(n)); // the default rounding mode: halves to even
}

} // namespace vendrel::marking
