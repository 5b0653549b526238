#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vendrel {

// A read-only window with one of two reference texts: the keywords of the
// field value settings (keywordsMode 1) or the sort codes that the reading
// window puts before the names of image files (any other value). The
// caller sets keywordsMode and shows the window modally with exec().
class ReferenceTextWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ReferenceTextWindow(QWidget* owner = nullptr);
    ~ReferenceTextWindow() override;

    int keywordsMode = 0;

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
