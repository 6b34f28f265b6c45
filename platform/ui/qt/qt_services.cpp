#include "platform/ui/qt/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/form.h"

namespace qbx::ui {
namespace {

using gdi::FromQString;
using gdi::ToQString;

QMessageBox::Icon IconOf(MsgBoxRequest::Icon icon) {
    switch (icon) {
        case MsgBoxRequest::Icon::Critical: return QMessageBox::Critical;
        case MsgBoxRequest::Icon::Question: return QMessageBox::Question;
        case MsgBoxRequest::Icon::Exclamation: return QMessageBox::Warning;
        case MsgBoxRequest::Icon::Information: return QMessageBox::Information;
        case MsgBoxRequest::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Ctrl+C copies the box as plain text (MsgBoxClipboardText), as users of message boxes are used
// to; Qt's own box does not on this platform.
class CopyingMessageBox : public QMessageBox {
public:
    CopyingMessageBox(std::u16string copy_text, QWidget* parent)
        : QMessageBox(parent), copy_text_(std::move(copy_text)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            Clipboard().SetText(copy_text_);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    std::u16string copy_text_;
};

// Qt's box wraps a text wider than half the screen; a line of the text (the about box's version
// line) is kept whole when the screen is wide enough for it.
void FitLongestLine(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return;
    int longest = 0;
    const QFontMetrics metrics = label->fontMetrics();
    for (const QString& line : label->text().split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    int limit = longest;
    if (QScreen* screen = QGuiApplication::primaryScreen()) limit = screen->availableGeometry().width() * 3 / 4;
    label->setMinimumWidth(std::min(longest + 2, limit));
}

class QtMessageBox : public MessageBoxService {
public:
    // The window the box stands above: the active modal window or else the active one, if it is
    // still shown. A form's window that was closed stays alive, hidden, until the event loop
    // deletes it, and it may still be the active window then; a box made its child would be
    // deleted with it inside the box's own loop.
    static QWidget* Owner() {
        QWidget* owner = QApplication::activeModalWidget();
        if (owner == nullptr) owner = QApplication::activeWindow();
        return owner != nullptr && owner->isVisible() ? owner : nullptr;
    }

    MsgBoxResult Show(const MsgBoxRequest& request) override {
        EnsureApplication();
        const QPointer<QWidget> owner = Owner();
        CopyingMessageBox box(MsgBoxClipboardText(request), owner);
        box.setWindowTitle(ToQString(request.title));
        box.setTextFormat(Qt::PlainText);
        box.setText(ToQString(request.text));
        box.setIcon(IconOf(request.icon));
        FitLongestLine(box);
        // The windows speak Russian, so do their boxes' buttons, whatever the locale (Qt's own
        // labels follow the installed translations).
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        ok->setText(QString::fromUtf16(u"ОК"));
        QPushButton* cancel = request.ok_cancel ? box.addButton(QMessageBox::Cancel) : nullptr;
        if (cancel != nullptr) cancel->setText(QString::fromUtf16(u"Отмена"));
        box.setDefaultButton(request.default_button == 1 && cancel != nullptr ? cancel : ok);
        box.setEscapeButton(cancel != nullptr ? cancel : ok);
        box.exec();
        // The window the box stood above takes the keys again: without a window manager to hand
        // the focus back, it would stay with no window, and the keys typed next would be lost.
        if (owner != nullptr && owner->isVisible()) owner->activateWindow();
        return box.clickedButton() == ok ? kMsgBoxOk : kMsgBoxCancel;
    }
};

class QtClipboard : public ClipboardService {
public:
    bool Clear() override {
        QClipboard* clipboard = Get();
        if (clipboard == nullptr) return false;
        clipboard->clear(QClipboard::Clipboard);
        return true;
    }

    bool SetText(std::u16string_view text) override {
        QClipboard* clipboard = Get();
        if (clipboard == nullptr) return false;
        const QString value = ToQString(text);
        clipboard->setText(value, QClipboard::Clipboard);
        // Reading back tells whether this process now owns the clipboard with the text.
        return clipboard->text(QClipboard::Clipboard) == value;
    }

    std::optional<std::u16string> Text() override {
        QClipboard* clipboard = Get();
        if (clipboard == nullptr) return std::nullopt;
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        if (data == nullptr || !data->hasText()) return std::nullopt;
        return FromQString(data->text());
    }

private:
    static QClipboard* Get() {
        try {
            EnsureApplication();
        } catch (const std::exception&) {
            return nullptr;
        }
        return QGuiApplication::clipboard();
    }
};

}  // namespace

std::shared_ptr<MessageBoxService> MakeQtMessageBoxService() { return std::make_shared<QtMessageBox>(); }
std::shared_ptr<ClipboardService> MakeQtClipboardService() { return std::make_shared<QtClipboard>(); }

}  // namespace qbx::ui
