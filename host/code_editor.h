// The editor widget: a plain-text editor with line numbers in a margin on its left.
#pragma once

#include <QPlainTextEdit>

namespace qbx::host {

class CodeEditor : public QPlainTextEdit {
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMargin();
    void scrollMargin(const QRect& rect, int dy);

    QWidget* lineNumbers_;
};

}  // namespace qbx::host
