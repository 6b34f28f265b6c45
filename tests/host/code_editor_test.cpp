// The editor widget's keys: a letter with Alt (a menu key that matched no menu, such as Alt+F
// under a translated menu bar) is not typed into the document.
#include <gtest/gtest.h>

#include <QTest>

#include "host/code_editor.h"
#include "tests/support/qt/test_application.h"

namespace {

using qbx::host::CodeEditor;

TEST(CodeEditorKeys, ALetterWithAltIsNotTyped) {
    qbx::testing::StartTestApplication();
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QString typed;
    };
    const Case cases[] = {
        {"no modifier", Qt::NoModifier, QStringLiteral("x")},
        {"Shift", Qt::ShiftModifier, QStringLiteral("X")},
        {"Alt", Qt::AltModifier, QString()},
        {"Alt+Shift", Qt::AltModifier | Qt::ShiftModifier, QString()},
        // AltGr arrives as Ctrl+Alt on some systems and types the layout's third characters.
        {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier, QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeEditor editor;
        editor.show();
        const QString text = c.modifiers & Qt::ShiftModifier ? QStringLiteral("X") : QStringLiteral("x");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, c.modifiers, text);
        QApplication::sendEvent(&editor, &press);
        EXPECT_EQ(editor.toPlainText().toStdString(), c.typed.toStdString());
        EXPECT_EQ(press.isAccepted(), !c.typed.isEmpty());  // an ignored key goes on to the window
    }
}

}  // namespace
