#pragma once

#include "designer/LayoutDocument.h"

#include <QFrame>
#include <QRectF>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vendrel {

class SpaceKeepsFocus;

// The label property panel: text, auto size, fill, font and the
// three colours, size, alignment and border width reach the label at once;
// Update moves it by the X and Y boxes, Cancel gives it back its text and
// look as the panel found them (not its size nor its alignment).
class LabelPropertyPanel : public QFrame
{
    Q_OBJECT
public:
    LabelPropertyPanel(LayoutDocument& doc, QWidget* parent = nullptr);

    void showLabel(size_t position);
    size_t position() const { return m_position; }
    bool update();
    void cancel();
    // The canvas as the view shows it (twips); the paper's canvas without it.
    void setCanvasArea(std::function<QRectF()> area) { m_canvasArea = std::move(area); }

signals:
    void documentChanged();
    void closed();

private:
    DesignLabel& label() { return m_doc.labels[m_position]; }
    void setOption(const char* name, const QString& value);
    void showSize();
    void onAutoSize();
    void pickFont();
    void pickColour(const char* option);

    LayoutDocument& m_doc;
    std::function<QRectF()> m_canvasArea;
    size_t m_position = 0;
    bool m_filling = false;
    QString m_savedText, m_savedOptions, m_loadedX, m_loadedY;

    QLabel* m_heading = nullptr;
    QPlainTextEdit* m_text = nullptr;
    SpaceKeepsFocus* m_textSpace = nullptr;
    QCheckBox *m_autoSize = nullptr, *m_fill = nullptr;
    QLineEdit *m_width = nullptr, *m_height = nullptr, *m_border = nullptr, *m_x = nullptr, *m_y = nullptr;
    QComboBox* m_alignment = nullptr;
};

// The picture property panel: the picture file ("..."), the
// stretch flag and the size in pixels reach the picture at once; Update
// moves it by the X and Y boxes and gives it the file name shown, Cancel
// gives it back its picture, file name, stretch flag and size.
class ImagePropertyPanel : public QFrame
{
    Q_OBJECT
public:
    ImagePropertyPanel(LayoutDocument& doc, QWidget* parent = nullptr);

    void showImage(size_t position);
    size_t position() const { return m_position; }
    bool update();
    void cancel();
    bool choosePicture();
    // The canvas as the view shows it (twips); the paper's canvas without it.
    void setCanvasArea(std::function<QRectF()> area) { m_canvasArea = std::move(area); }

signals:
    void documentChanged();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DesignImage& image() { return m_doc.images[m_position]; }
    void showSize();
    void onStretch();
    void applySize(QLineEdit* box, bool width);

    LayoutDocument& m_doc;
    std::function<QRectF()> m_canvasArea;
    size_t m_position = 0;
    DesignImage m_saved;
    QString m_loadedX, m_loadedY;

    QLabel* m_heading = nullptr;
    QLineEdit *m_file = nullptr, *m_width = nullptr, *m_height = nullptr, *m_x = nullptr, *m_y = nullptr;
    QCheckBox* m_stretch = nullptr;
};

} // namespace vendrel
