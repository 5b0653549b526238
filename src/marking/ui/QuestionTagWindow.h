#pragma once

#include "marking/QuestionTagging.h"

#include <QWidget>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vendrel {

// The question-tagging window "QMAP" (caption "QUESTION TAGGING") of one
// test: the questions of the chosen block types on the left with their
// scheme or topic tag, the scheme or tag to give in the middle, the
// questions that carry it on the right, and the copy of another test's
// tagging. Every change is written at once.
class QuestionTagWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QuestionTagWindow(qint64 testId, QWidget* parent = nullptr);
    ~QuestionTagWindow() override;

    // The one window of the program: the open one takes the test into its
    // test box and reads its lists again; otherwise a new window for the test.
    static QuestionTagWindow* openFor(qint64 testId, QWidget* parent);

    qint64 testId() const { return m_testId; }
    // Rebuilds both lists for the chosen block types and tag kind (clears the choice).
    void refresh();
    // ">" and ">>".
    void giveToSelected();
    void giveToAll();
    // "COPY TAGGING".
    void copyTagging();
    // Opens the scheme window or the topic-tag settings (a right click on the list or its heading).
    void editTags();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // On becoming the active window again after a scheme or tag window was
    // opened from here, the lists are read again.
    void activated();
    void buildControls();
    void applyLanguage();
    void rebuildLeft();
    void rebuildRight();
    void tagChosen();
    void updateCounter();
    void updateButtons();
    marking::TagKind tagKind() const;
    marking::QuestionKind questionKind() const;
    void give(const QList<qint64>& rowIds);

    qint64 m_testId = 0;
    int m_refreshMarker = 0; // 1: the scheme window was opened, 2: the topic tags
    bool m_activationHooked = false;
    std::vector<marking::TagChoice> m_choices;
    std::vector<marking::TaggingSource> m_sources;

    QButtonGroup* m_blockTypes = nullptr;
    QButtonGroup* m_tagKinds = nullptr;
    QListWidget* m_left = nullptr;
    QListWidget* m_right = nullptr;
    QComboBox* m_tags = nullptr;
    QLabel* m_tagsHeading = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_giveSelected = nullptr;
    QPushButton* m_giveAll = nullptr;
    QLineEdit* m_test = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace vendrel
