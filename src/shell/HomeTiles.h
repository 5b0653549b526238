#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace vendrel {

// A label of the home screen that can be clicked and follows the pointer:
// a tile caption, the contact link or an icon. The text colour changes
// between its resting and its hover colour.
class TileLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TileLabel(QWidget* parent = nullptr);

    void setColours(const QColor& resting, const QColor& hover);
    QColor restingColour() const { return m_resting; }
    QColor hoverColour() const { return m_hover; }
    // The colour the text has now.
    QColor textColour() const;

signals:
    void clicked();
    void entered();
    void left();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColour(const QColor& colour);

    QColor m_resting;
    QColor m_hover;
    bool m_pressed = false;
};

// The panel of a tile: white, with its frame in the group's colour (grey
// while the tile is disabled), holding the caption label and, for the
// settings tiles, a normal and a hover picture in its centre.
class TilePanel : public QWidget
{
    Q_OBJECT

public:
    TilePanel(const QString& name, const QColor& frame, QWidget* parent);

    TileLabel* label() const { return m_label; }
    QLabel* picture() const { return m_picture; }
    QLabel* hoverPicture() const { return m_hoverPicture; }
    // Gives the tile its two pictures (settings tiles).
    void setPictures(const QString& pictureName, const QColor& normal, const QColor& hover);
    bool isSettingsTile() const { return m_picture != nullptr; }
    // Shows the hover picture instead of the normal one, or back.
    void showHover(bool hover);
    // Places the label and pictures for the panel's size (settings tiles
    // keep their caption low, under the picture).
    void placeContents();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderPictures(int size);

    QColor m_frame;
    TileLabel* m_label = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_hoverPicture = nullptr;
    QString m_pictureName;
    QColor m_pictureNormal, m_pictureHover;
    int m_pictureSize = 0;
};

// A panel with a plain background colour and, optionally, a frame line.
class PlainPanel : public QWidget
{
    Q_OBJECT

public:
    PlainPanel(const QString& name, const QColor& background, const QColor& frame, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QColor m_frame;
};

} // namespace vendrel
