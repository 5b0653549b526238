#pragma once

#include "shell/HomeLayout.h"
#include "shell/MainSettings.h"

#include <QWidget>

#include <array>

class QLabel;

namespace vendrel {

class PlainPanel;
class TileLabel;
class TilePanel;

// A caption of the home screen: a group heading or a tile, with its
// language text number and English default, in the order the captions are
// set (each heading before its tiles).
struct HomeCaption
{
    const char* control; // its label's objectName
    int text;
    const char* english;
};
const std::array<HomeCaption, 17>& homeCaptions();

// The body of the main window: the home screen with the header,
// the answer-sheet checker, form-reader and question-paper groups, the
// settings tiles, the status panel and the contact panel. It places its
// elements by the home-screen arithmetic whenever the main window's size
// changes.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit HomeScreen(QWidget* parent = nullptr);

    // The caption label of a tile and its panel;
    // Tile::QuestionBankLocations gives the question-bank icon for both.
    QLabel* tileLabel(Tile tile) const;
    QWidget* tilePanel(Tile tile) const;
    void setTileEnabled(Tile tile, bool enabled);
    bool isTileEnabled(Tile tile) const;

    // Places every element for a main window of that outer size (twips).
    void placeFor(TwipSize window);
    // Places again for the last size (after captions changed).
    void replace();
    const HomeGeometry& geometryTwips() const { return m_geometry; }

    QWidget* picMain = nullptr;
    QWidget* picMainLeft = nullptr;
    QWidget* picMainRight = nullptr;
    QLabel* lblOrgNm = nullptr;
    QLabel* lblCID = nullptr;
    TileLabel* imgHelp = nullptr;
    PlainPanel* picAnsH = nullptr;
    QLabel* lblAnsH = nullptr;
    PlainPanel* picFrmH = nullptr;
    QLabel* lblFrmH = nullptr;
    PlainPanel* picQpgH = nullptr;
    QLabel* lblQpgH = nullptr;
    TileLabel* imgQPGSet = nullptr;
    PlainPanel* picSerial = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblProgram = nullptr;
    QLabel* lblDatabase = nullptr;
    PlainPanel* picLogoAds = nullptr;
    TileLabel* lblContact = nullptr;
    QLabel* lblMsg = nullptr;

signals:
    void tileClicked(vendrel::Tile tile);
    void helpClicked();
    void contactClicked();

private:
    TilePanel* makeTile(const QString& name, Tile tile, QWidget* parent);
    QLabel* makeHeading(const QString& name, const QString& text, PlainPanel* panel);
    HomeContent measure(TwipSize window) const;

    std::array<TilePanel*, TileCount> m_tiles{};
    HomeGeometry m_geometry;
    TwipSize m_window;
};

} // namespace vendrel
