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

private:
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
    std::vector<marking::TagChoice> m_choices;
    std::vector<marking::TaggingSource> m_sources;

    QButtonGroup* m_blockTypes = nullptr;  // Option1(0,1,2,4,8)
    QButtonGroup* m_tagKinds = nullptr;    // OptionTAGTYPE(0,1)
    QListWidget* m_left = nullptr;         // List1
    QListWidget* m_right = nullptr;        // List2
    QComboBox* m_tags = nullptr;           // DataComboTAGS
    QLabel* m_tagsHeading = nullptr;       // Label1(2)
    QLabel* m_counter = nullptr;           // lblCNT1
    QPushButton* m_giveSelected = nullptr; // Command1(0)
    QPushButton* m_giveAll = nullptr;      // Command1(1)
    QLineEdit* m_test = nullptr;           // TextTEST
    QComboBox* m_source = nullptr;         // DataComboTEST
    QPushButton* m_copy = nullptr;         // Command1(5)
};

} // namespace vendrel
