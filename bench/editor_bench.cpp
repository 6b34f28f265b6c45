// Opening a large HTML file in Quillbox's editor (line numbers and colouring on) against a bare
// QPlainTextEdit given the same file, offscreen unless QT_QPA_PLATFORM says otherwise. Each
// measurement runs in a process of its own, so that memory is measured from a clean start: the
// time from reading the file to the window shown and painted, and the growth of the resident
// set over the same span. Prints the medians and Quillbox's ratio to the bare editor. The
// kinds of run take turns, so that a shared machine's changing load falls on all of them.
//
// Then typing into the largest page: keys due every 25 ms in bursts of 20 with a pause of
// 400 ms after each, in the bare editor, in Quillbox without recovery copies and in Quillbox
// with them (after 200 ms without an edit and at least every second, far more often than the
// editor's own 2 s and 30 s, so that many copies fall into the span). A key's latency runs
// from the moment it was due to the moment it was handled and painted, so time the window
// spent on anything else (a snapshot for a copy) when the key came counts against it.
//   editor_bench [--runs N] [--sizes MB,MB...] [--keys N]
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QThread>

#include "host/code_editor.h"
#include "host/main_window.h"
#include "host/recovery.h"

namespace {

// Resident set size now, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// An HTML page of about `megabytes` MB: paragraphs with links, attributes, references and
// comments, 70 to 90 characters a line, some Cyrillic.
void WritePage(const QString& path, int megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    const qint64 target = qint64(megabytes) * 1000 * 1000;
    file.write("<!DOCTYPE html>\n<html lang=\"ru\">\n<head><meta charset=\"utf-8\"><title>Big</title></head>\n<body>\n");
    for (qint64 i = 0; file.size() < target; ++i) {
        QByteArray line;
        switch (i % 5) {
        case 0: line = "<p class=\"intro\">Lorem ipsum dolor sit amet, &laquo;consectetur&raquo; adipiscing.</p>\n"; break;
        case 1: line = "  <a href=\"mailto:ivan@example.ru\" title=\"Write\">Напишите мне</a> &amp; more text</p>\n"; break;
        case 2: line = "<!-- a comment about line " + QByteArray::number(i) + " that runs on for a while -->\n"; break;
        case 3: line = "<div id=\"d" + QByteArray::number(i) + "\" style=\"margin:0\"><span>&#1058;&#1077;&#1082;</span></div>\n"; break;
        default: line = "Plain text line with some words in it and nothing else going on at all here.\n"; break;
        }
        file.write(line);
    }
    file.write("</body>\n</html>\n");
}

// One measurement in this process; prints "<milliseconds> <KiB>".
int MeasureOne(const QString& kind, const QString& path, int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbox bench"));
    QApplication::setApplicationName(QStringLiteral("editor_bench"));
    std::unique_ptr<QWidget> window;
    QPlainTextEdit* bare = nullptr;
    if (kind == QStringLiteral("bare")) {
        bare = new QPlainTextEdit;
        bare->setLineWrapMode(QPlainTextEdit::NoWrap);
        window.reset(bare);
    } else {
        window = std::make_unique<qbx::host::MainWindow>();
    }
    window->resize(900, 640);
    QApplication::processEvents();
    const long before = ResidentKiB();
    QElapsedTimer clock;
    clock.start();
    if (bare != nullptr) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        bare->setPlainText(QString::fromUtf8(file.readAll()));
    } else if (!static_cast<qbx::host::MainWindow*>(window.get())->openFile(path, false)) {
        return 1;
    }
    window->show();
    window->repaint();
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const long grown = ResidentKiB() - before;
    std::printf("%lld %ld\n", static_cast<long long>(ms), grown);
    return 0;
}

// Typing into a window of `kind` ("bare", "quillbox" without recovery copies, "recovery" with
// them); prints each key's latency in microseconds, one a line.
int TypeInOne(const QString& kind, const QString& path, int keys, int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbox bench"));
    QApplication::setApplicationName(QStringLiteral("editor_bench"));
    std::unique_ptr<QWidget> window;
    QPlainTextEdit* editor = nullptr;
    if (kind == QStringLiteral("bare")) {
        editor = new QPlainTextEdit;
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        window.reset(editor);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        editor->setPlainText(QString::fromUtf8(file.readAll()));
    } else {
        if (kind == QStringLiteral("recovery")) {
            qbx::host::RecoveryStore::setDelays(200, 1000);
        } else {
            qbx::host::RecoveryStore::setDelays(0, 0);
        }
        auto* main = new qbx::host::MainWindow;
        window.reset(main);
        if (!main->openFile(path, false)) return 1;
        editor = main->editor();
    }
    window->resize(900, 640);
    window->show();
    QTextCursor middle(editor->document());
    middle.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(middle);
    QApplication::processEvents();
    constexpr int kBurst = 20, kEveryMs = 25, kPauseMs = 400;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    std::vector<qint64> latencies;
    for (int key = 0; key < keys; ++key) {
        due += key % kBurst == 0 && key > 0 ? kPauseMs : kEveryMs;
        // Until the key is due the window does whatever it has to (timers, copies, painting).
        while (clock.nsecsElapsed() < due * 1000000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();  // painted
        latencies.push_back(clock.nsecsElapsed() / 1000 - due * 1000);
    }
    for (qint64 latency : latencies) std::printf("%lld\n", static_cast<long long>(latency));
    qbx::host::RecoveryStore::instance().flush();
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one") {
        return MeasureOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc, argv);
    }
    if (argc == 5 && std::string(argv[1]) == "--type") {
        return TypeInOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::atoi(argv[4]), argc, argv);
    }
    int runs = 5;
    int keys = 300;
    std::vector<int> sizes{5, 50};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keys" && i + 1 < argc) {
            keys = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[++i]).split(',')) sizes.push_back(size.toInt());
        } else {
            std::fprintf(stderr, "usage: editor_bench [--runs N] [--sizes MB,MB...] [--keys N]\n");
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The editor's recent-files list and recovery copies go to scratch folders, not the user's.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    std::printf("%-6s %-9s %10s %12s\n", "size", "editor", "time ms", "memory MiB");
    for (int megabytes : sizes) {
        const QString path = dir.filePath(QStringLiteral("page%1.html").arg(megabytes));
        WritePage(path, megabytes);
        double medians[2][2] = {};
        const char* kinds[] = {"bare", "quillbox"};
        std::vector<double> times[2], memory[2];
        // The kinds take turns, so that a change of the machine's load falls on both alike.
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < 2; ++k) {
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--one"), QString::fromLatin1(kinds[k]), path});
                if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                    std::fprintf(stderr, "editor_bench: the %s run failed: %s\n", kinds[k],
                                 child.readAllStandardError().constData());
                    return 1;
                }
                const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
                times[k].push_back(fields.value(0).toDouble());
                memory[k].push_back(fields.value(1).toDouble() / 1024);
            }
        }
        for (int k = 0; k < 2; ++k) {
            medians[k][0] = Median(times[k]);
            medians[k][1] = Median(memory[k]);
            std::printf("%3d MB %-9s %10.0f %12.1f\n", megabytes, kinds[k], medians[k][0], medians[k][1]);
        }
        std::printf("%3d MB ratio     %10.2f %12.2f\n", megabytes, medians[1][0] / medians[0][0],
                    medians[1][1] / medians[0][1]);
        std::fflush(stdout);
    }

    // Typing into the largest page; every run's keys pooled.
    const int megabytes = *std::max_element(sizes.begin(), sizes.end());
    const QString path = dir.filePath(QStringLiteral("page%1.html").arg(megabytes));
    std::printf("\n%-6s %-16s %12s %12s %12s\n", "size", "typing", "median ms", "p99 ms", "max ms");
    double typingMedians[3] = {};
    const char* typingKinds[] = {"bare", "quillbox", "recovery"};
    const char* typingNames[] = {"bare", "quillbox", "quillbox+copies"};
    std::vector<double> pooled[3];
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 3; ++k) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--type"), QString::fromLatin1(typingKinds[k]), path,
                         QString::number(keys)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::fprintf(stderr, "editor_bench: the %s typing run failed: %s\n", typingKinds[k],
                             child.readAllStandardError().constData());
                return 1;
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (!line.isEmpty()) pooled[k].push_back(line.toDouble() / 1000);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        std::vector<double>& latencies = pooled[k];
        std::sort(latencies.begin(), latencies.end());
        typingMedians[k] = Median(latencies);
        std::printf("%3d MB %-16s %12.2f %12.2f %12.2f\n", megabytes, typingNames[k], typingMedians[k],
                    latencies[latencies.size() * 99 / 100], latencies.back());
    }
    std::printf("%3d MB ratio to bare: quillbox %.2f, with copies %.2f (medians)\n", megabytes,
                typingMedians[1] / typingMedians[0], typingMedians[2] / typingMedians[0]);
    return 0;
}
