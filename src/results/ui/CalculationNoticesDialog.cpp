/*
 * Shows the operator a list of notices in a window that stays open beside its owner. setNotices
 * replaces the whole text on each call, so one dialog can serve several calculations in turn, and
 * text gives back what is shown, which is also what the Copy button takes.
 */
#include "results/ui/CalculationNoticesDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vendrel {

CalculationNoticesDialog::CalculationNoticesDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCalcNotices"));
    setWindowTitle(QStringLiteral("CALCULATION NOTICES"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("The calculation finished, but skipped what follows. Mend it and calculate again."),
        this);
    heading->setObjectName(QStringLiteral("lblNotices"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtNotices"));
    m_text->setReadOnly(true);
    // Without wrapping, each line on the screen is one line of the text; long ones scroll
    // sideways.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("cmdCopy"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(copy);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text()); });
    // Closing only hides the dialog, as no delete-on-close is set here; its owner can fill and
    // show it again.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(640, 320);
}

void CalculationNoticesDialog::setNotices(const QStringList& notices)
{
    m_text->setPlainText(notices.join(QLatin1Char('\n')));
}

QString CalculationNoticesDialog::text() const
{
    return m_text->toPlainText();
}

} // namespace vendrel
