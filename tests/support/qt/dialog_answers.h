// Scripted answers to the editor's dialogs in window tests: the next message box or encoding
// list is answered once it shows (inside the dialog's own event loop), and what it said is kept.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qbx::testing {

// Answers the next message box with `button` (a standard one, or the one with that text, "&"
// left out) once it is shown, keeping its text.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
        : MessageBoxAnswer([button](QMessageBox& box) { return box.button(button); }) {}
    explicit MessageBoxAnswer(const QString& buttonText)
        : MessageBoxAnswer([buttonText](QMessageBox& box) -> QAbstractButton* {
              for (QAbstractButton* b : box.buttons()) {
                  if (b->text().remove(u'&') == buttonText) return b;
              }
              return nullptr;
          }) {}
    explicit MessageBoxAnswer(std::function<QAbstractButton*(QMessageBox&)> pick) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, pick] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                text_ = box->text();
                title_ = box->windowTitle();
                buttons_.clear();
                for (QAbstractButton* b : box->buttons()) buttons_ << b->text();
                ++seen_;
                timer_.stop();
                QAbstractButton* button = pick(*box);
                if (button == nullptr) {
                    ADD_FAILURE() << "no such button in: " << text_.toStdString();
                    box->reject();
                    return;
                }
                button->click();
                return;
            }
        });
        timer_.start();
    }
    const QString& text() const { return text_; }
    const QString& title() const { return title_; }
    const QStringList& buttons() const { return buttons_; }
    int seen() const { return seen_; }

private:
    QTimer timer_;
    QString text_, title_;
    QStringList buttons_;
    int seen_ = 0;
};

// Answers the next encoding list once it is shown: picks the entry of `encoding`, or cancels
// when it is empty; keeps the question and the entries offered.
class EncodingListAnswer {
public:
    explicit EncodingListAnswer(QByteArray encoding) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, encoding] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QInputDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible() ||
                    dialog->objectName() != QStringLiteral("encodingDialog")) {
                    continue;
                }
                text_ = dialog->labelText();
                offered_.clear();
                for (const QString& item : dialog->comboBoxItems()) {
                    offered_ << item.section(QStringLiteral(" — "), 0, 0).toLatin1();
                }
                items_ = dialog->comboBoxItems();
                proposed_ = dialog->textValue().section(QStringLiteral(" — "), 0, 0).toLatin1();
                readerName_.clear();
                if (auto* list = dialog->findChild<QComboBox*>()) {
                    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list)) {
                        readerName_ = read->text(QAccessible::Name);
                    }
                }
                buttons_.clear();
                if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                    for (QAbstractButton* button : box->buttons()) buttons_ << button->text();
                }
                ++seen_;
                timer_.stop();
                if (encoding.isEmpty()) {
                    dialog->reject();
                    return;
                }
                const qsizetype index = offered_.indexOf(encoding);
                if (index < 0) {
                    ADD_FAILURE() << encoding.constData() << " not offered in: " << text_.toStdString();
                    dialog->reject();
                    return;
                }
                dialog->setTextValue(dialog->comboBoxItems()[index]);
                dialog->accept();
                return;
            }
        });
        timer_.start();
    }
    const QString& text() const { return text_; }
    const QList<QByteArray>& offered() const { return offered_; }
    // The entries as shown: "name — description".
    const QStringList& items() const { return items_; }
    const QByteArray& proposed() const { return proposed_; }
    // The list's name as a screen reader is told it, and the buttons' texts in their order.
    const QString& readerName() const { return readerName_; }
    const QStringList& buttons() const { return buttons_; }
    int seen() const { return seen_; }

private:
    QTimer timer_;
    QString text_;
    QList<QByteArray> offered_;
    QStringList items_;
    QByteArray proposed_;
    QString readerName_;
    QStringList buttons_;
    int seen_ = 0;
};

}  // namespace qbx::testing
