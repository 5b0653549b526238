#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vendrel {

// A read-only window with one of two reference texts: the keywords of the
// field value settings (KewWords 1) or the sort codes that the reading
// window puts before the names of image files (any other value). The
// caller sets KewWords and shows the window modally with exec().
class DISPLAYMSG : public QDialog
{
    Q_OBJECT

public:
    explicit DISPLAYMSG(QWidget* owner = nullptr);
    ~DISPLAYMSG() override;

    int KewWords = 0;

    QPlainTextEdit* txtFldKey = nullptr; // the keywords
    QPlainTextEdit* txtMSG = nullptr;    // the sort codes

    // The two texts.
    static QString keywordsText();
    static QString sortCodesText();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* shownBox() const;
};

} // namespace vendrel
