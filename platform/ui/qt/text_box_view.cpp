// The text box: a QLineEdit for one line, a MultiLineEdit for several. What the user types goes
// to the model as it is typed; the model's text comes back only when it differs.
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <limits>

#include "platform/gdi/qt/qt_font.h"
#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/elements.h"
#include "platform/ui/qt/control_view.h"
#include "platform/ui/qt/multi_line_edit.h"
#include "platform/ui/qt/qt_color.h"

namespace qbx::ui {
namespace {

using gdi::FromQString;
using gdi::ToQFont;
using gdi::ToQString;

// Several-line text boxes keep CR LF; Qt's editor works with LF.
QString ToEditorText(const std::u16string& text) {
    QString s = ToQString(text);
    // Each pair shrinks to one character, so "a\r\nb" (4 units) becomes "a\nb" (3). A CR or LF
    // standing alone passes through unchanged.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
std::u16string FromEditorText(const QString& text) {
    QString s = text;
    // Each LF gains a CR, so a lone LF in the model's text becomes CR LF once an edit sends the
    // text back. replace() changes the string in place, hence the copy of the argument.
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQString(s);
}

// Colours and font, common to both widgets.
void ShowColors(const TextBox& box, QWidget* widget) {
    // Starting from the widget's own palette keeps the colour roles that are not set here.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(box.BackColor()));
    palette.setColor(QPalette::Text, ToQColor(box.ForeColor()));
    widget->setPalette(palette);
    QFont font = ToQFont(box.Font());
    // A several-line box may hold a long link: text without complex scripts is laid out without
    // shaping, which is most of the layout's time.
    if (box.MultiLine()) font.setStyleStrategy(QFont::PreferNoShaping);
    widget->setFont(font);
}

class LineTextBoxView : public ControlView {
public:
    LineTextBoxView(TextBox& box, QWidget* parent)
        : LineTextBoxView(box, new QLineEdit(parent)) {}

    void Detach() override {
        // Drops the connections whose receiver is the editor itself. The typing handler is among
        // them because it was connected with edit_ as its context object.
        QObject::disconnect(edit_, nullptr, edit_, nullptr);
        ControlView::Detach();
    }

protected:
    void Show(ControlChange change) override {
        switch (change) {
            case ControlChange::Colors: ShowColors(box_, edit_); break;
            case ControlChange::Text: {
                const QString text = ToQString(box_.Text());
                // setText moves the cursor to the end and clears the selection and the undo
                // history, so it must not run when the model merely echoes what was just typed.
                if (edit_->text() != text) edit_->setText(text);
                break;
            }
            default: ControlView::Show(change);
        }
    }

private:
    // Both the base class and edit_ need the same widget, so the public constructor creates it and
    // delegates here.
    LineTextBoxView(TextBox& box, QLineEdit* edit)
        : ControlView(box, edit, Qt::StrongFocus), box_(box), edit_(edit) {
        // QLineEdit limits text to 32767 characters by default and would cut a longer model text.
        edit_->setMaxLength(std::numeric_limits<int>::max());
        // textEdited is emitted for the user's edits but not for setText, so showing the model's
        // text does not write it back.
        QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& text) {
            if (updating() || detached()) return;
            box_.SetText(FromQString(text));
        });
    }

    TextBox& box_;
    QLineEdit* edit_;
};

class MultiLineTextBoxView : public ControlView {
public:
    MultiLineTextBoxView(TextBox& box, QWidget* parent)
        : MultiLineTextBoxView(box, new MultiLineEdit([&box] { return ToEditorText(box.Text()); }, parent)) {}

    void Detach() override {
        QObject::disconnect(edit_, nullptr, edit_, nullptr);
        edit_->Detach();
        ControlView::Detach();
    }

protected:
    void Show(ControlChange change) override {
        switch (change) {
            case ControlChange::Bounds:
                ControlView::Show(change);
                edit_->setVerticalScrollBarPolicy(box_.GetScrollBars() == ScrollBars::Vertical
                                                      ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAsNeeded);
                break;
            case ControlChange::Colors: ShowColors(box_, edit_); break;
            case ControlChange::Accessible:
                ControlView::Show(change);
                NameScrollBars();
                break;
            case ControlChange::Text:
                edit_->ShowModelTextSoon();
                if (creating()) edit_->ShowModelText();
                break;
            default: ControlView::Show(change);
        }
    }

private:
    MultiLineTextBoxView(TextBox& box, MultiLineEdit* edit)
        : ControlView(box, edit, Qt::StrongFocus), box_(box), edit_(edit) {
        // Unlike textEdited, textChanged is also emitted when code changes the text. The Showing()
        // test keeps such a change from being stored as if the user had typed it.
        QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
            if (updating() || edit_->Showing() || detached()) return;
            box_.SetText(FromEditorText(edit_->toPlainText()));
        });
    }

    // A screen reader names the scroll bars after the box they move.
    void NameScrollBars() {
        std::u16string name = box_.AccessibleName();
        if (name.empty() && box_.LabelledBy() != nullptr) name = box_.LabelledBy()->Caption();
        for (QScrollBar* bar : {edit_->verticalScrollBar(), edit_->horizontalScrollBar()}) {
            bar->setAccessibleName(gdi::ToQString(name));
        }
    }

    TextBox& box_;
    MultiLineEdit* edit_;
};

}  // namespace

// The kind of widget is settled here, once: neither view swaps its widget if MultiLine() changes
// later.
std::unique_ptr<ControlView> MakeTextBoxView(TextBox& box, QWidget* parent) {
    if (box.MultiLine()) return std::make_unique<MultiLineTextBoxView>(box, parent);
    return std::make_unique<LineTextBoxView>(box, parent);
}

}  // namespace qbx::ui
