#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace vendrel {

// What a calculation skipped on the way (a question without its marking
// scheme, a link to a question not in the key, a series database not
// split), one line each, for the operator to read and copy. It does not
// hold up the window: the operator closes it when done.
class CalculationNoticesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalculationNoticesDialog(QWidget* owner = nullptr);

    void setNotices(const QStringList& notices);
    QString text() const;

private:
    QPlainTextEdit* m_text = nullptr;
};

} // namespace vendrel
