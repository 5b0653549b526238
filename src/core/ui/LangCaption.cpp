#include "core/ui/LangCaption.h"

#include "core/Language.h"
#include "core/RunState.h"

#include <QGroupBox>
#include <QMetaProperty>
#include <QWidget>

namespace vendrel {

namespace {

// A group box shows its caption as its title; the other controls as their text.
const char* captionProperty(const QWidget* control)
{
    if (qobject_cast<const QGroupBox*>(control)) return "title";
    const QMetaObject* mo = control->metaObject();
    const int index = mo->indexOfProperty("text");
    if (index >= 0 && mo->property(index).isWritable()) return "text";
    return nullptr;
}

} // namespace

QString setLanguageCaption(int number, QWidget* control, const QString& defaultText)
{
    const char* property = control ? captionProperty(control) : nullptr;
    const QString before = property ? control->property(property).toString() : QString();

    QVariant text;
    if (property && findLanguageRow(number)) text = runState().languageRows.value(QStringLiteral("DESCR"));
    if (text.isNull()) {
        // No usable row: the English default, when there is one.
        if (defaultText.isEmpty()) return before;
        if (property) control->setProperty(property, defaultText);
        return defaultText;
    }
    if (control->toolTip().isEmpty()) control->setToolTip(before);
    const QString translated = text.toString();
    control->setProperty(property, translated);
    return translated;
}

} // namespace vendrel
