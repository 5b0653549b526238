/*
 * Small helpers that the answer-key and marking windows call for their texts, messages, help page
 * and common controls. Questions and warnings go through the one object messageBox() returns, and
 * texts through languageText with an English fallback. report ties these together: callers pass it
 * a Status and stop when it returns false, the operator having been told by then.
 */
#include "marking/ui/MarkingWindowParts.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vendrel::markingui {

QString text(int number, const char* english)
{
    return languageText(number, QString::fromUtf8(english));
}

void tell(const QString& message)
{
    messageBox().warn(message);
}

bool ask(const QString& message, const QString& caption)
{
    return messageBox().askYesNo(message, caption);
}

bool report(const Status& st, const char* tag)
{
    if (st) return true;
    logError(QString::fromLatin1(tag), st.error());
    tell(st.error().description);
    return false;
}

void openHelpTopic(int topic)
{
    openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=22&TopID=%1&GRP=DUZ").arg(topic)));
}

// Only the weight of the label's own font changes; family and size stay. The label is made without
// a parent, so the caller's layout has to take it over.
QLabel* boldLabel(const QString& caption, const char* objectName)
{
    auto* label = new QLabel(caption);
    label->setObjectName(QString::fromLatin1(objectName));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

HelpAndClose addHelpAndClose(QHBoxLayout* row)
{
    HelpAndClose buttons;
    buttons.help = new QPushButton(QStringLiteral("?"));
    buttons.help->setObjectName(QStringLiteral("imgHelp"));
    buttons.help->setToolTip(QStringLiteral("Help"));
    buttons.help->setFixedWidth(28);
    row->addWidget(buttons.help);
    buttons.close = new QPushButton(QStringLiteral("X"));
    buttons.close->setFixedWidth(28);
    buttons.close->setObjectName(QStringLiteral("cmdClose"));
    buttons.close->setToolTip(QStringLiteral("Close"));
    row->addWidget(buttons.close);
    return buttons;
}

} // namespace vendrel::markingui
