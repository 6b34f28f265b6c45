// What the tests of quillbox's window share: the application named as quillbox names it (its
// settings are found under these names), a path as a QString, running the event loop until
// something has happened, and failure messages that show a QString's text.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>

#include <filesystem>
#include <functional>
#include <ostream>

#include "tests/support/qt/test_application.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qbx::testing {

// The test program's QApplication (StartTestApplication), with quillbox's organization and
// application names.
inline void StartQuillboxApplication() {
    StartTestApplication();
    QApplication::setOrganizationName(QStringLiteral("Kestrane Software"));
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
}

inline QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Runs the event loop until `done` holds, for at most five seconds; whether it holds.
inline bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace qbx::testing
