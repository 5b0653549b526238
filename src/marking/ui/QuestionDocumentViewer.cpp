/*
 * Builds a scrolling page of question frames inside a dialog, and takes a picture from the
 * clipboard. viewQuestion checks the file, has questionsToShow read the questions, and hands them
 * to the dialog, whose constructor turns them into labels and keeps no reference to them. A
 * document that is missing or cannot be read is reported to the operator through showPlainMessage.
 */
#include "marking/ui/QuestionDocumentViewer.h"

#include "core/MessagePresenter.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vendrel {

using namespace marking;

QuestionDocumentViewer::QuestionDocumentViewer(const QString& documentPath,
                                               const std::vector<QuestionContent>& questions, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QuestionDocumentViewer"));
    setWindowTitle(QFileInfo(documentPath).fileName());
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("questionPage"));
    // White, as the page of a document.
    page->setAutoFillBackground(true);
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, Qt::white);
    page->setPalette(paper);
    auto* column = new QVBoxLayout(page);
    QHash<qint64, QPixmap> pixmaps;
    for (const QuestionContent& q : questions) {
        auto* frame = new QFrame;
        // The name comes from the question's place in the document: table 2, row 5 gives
        // question_2_5.
        frame->setObjectName(
            QStringLiteral("question_%1_%2").arg(q.location.tableNumber).arg(q.location.rowNumber));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* f = new QVBoxLayout(frame);
        auto* heading = new QLabel(QStringLiteral("Q. ") + q.identifier);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        f->addWidget(heading);
        auto* body = new QLabel(q.text);
        body->setObjectName(QStringLiteral("questionText"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Left on automatic detection, a label would render text that looks like HTML as rich
        // text, and parts of a question could vanish as tags.
        body->setTextFormat(Qt::PlainText);
        f->addWidget(body);
        for (const QImage& image : q.images) {
            auto* picture = new QLabel;
            picture->setObjectName(QStringLiteral("questionPicture"));
            // One pixmap for every question showing the same picture.
            QPixmap& pixmap = pixmaps[image.cacheKey()];
            // The lookup above inserts a null pixmap for a key not seen yet, so a null one here
            // means a first conversion. Copies of one QImage share their cache key.
            if (pixmap.isNull()) pixmap = QPixmap::fromImage(image);
            picture->setPixmap(pixmap);
            f->addWidget(picture);
        }
        for (const QString& note : q.notes) {
            auto* missing = new QLabel(note);
            missing->setObjectName(QStringLiteral("questionNote"));
            missing->setWordWrap(true);
            missing->setTextFormat(Qt::PlainText);
            QFont italic = missing->font();
            italic.setItalic(true);
            missing->setFont(italic);
            f->addWidget(missing);
        }
        for (int i = 0; i < q.options.size(); ++i) {
            // Letters follow the position: index 0 gives (A), index 3 gives (D). The option's text
            // is appended after arg() has run, so a %1 inside it stays as written.
            auto* option = new QLabel(QStringLiteral("(%1) ").arg(QChar(u'A' + i)) + q.options[i]);
            option->setObjectName(QStringLiteral("questionOption"));
            option->setWordWrap(true);
            option->setTextFormat(Qt::PlainText);
            f->addWidget(option);
        }
        column->addWidget(frame);
    }
    column->addStretch();
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so it arrives as rejected(); reject() also honours the
    // WA_DeleteOnClose set by viewQuestion.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    resize(700, 520);
}

bool viewQuestion(const QString& documentPath, std::optional<qint64> questionId, QWidget* parent)
{
    if (!QFileInfo::exists(documentPath)) {
        showPlainMessage(documentPath + QStringLiteral(" Not found!"));
        return false;
    }
    auto questions = questionsToShow(documentPath, questionId);
    if (!questions) {
        showPlainMessage(questions.error().description);
        return false;
    }
    // An identifier that matches nothing ends here without a message or a window. With no
    // identifier, an empty list goes on and opens an empty page.
    if (questionId && questions->empty()) return false;
    auto* viewer = new QuestionDocumentViewer(documentPath, *questions, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return questionId.has_value();
}

QImage takeClipboardPicture()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The image has to be read before clear(), which drops the clipboard's content.
    const QImage picture = clipboard->image();
    clipboard->clear();
    return picture.isNull() ? QImage() : marking::cropToDrawnPart(picture);
}

} // namespace vendrel
