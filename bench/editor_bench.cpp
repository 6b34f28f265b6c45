// Opening a large HTML file in Quillbox's editor (line numbers and colouring on) against a bare
// QPlainTextEdit given the same file, offscreen unless QT_QPA_PLATFORM says otherwise. Each
// measurement runs in a process of its own, so that memory is measured from a clean start: the
// time from reading the file to the window shown and painted, and the growth of the resident
// set over the same span. Prints the medians and Quillbox's ratio to the bare editor.
//   editor_bench [--runs N] [--sizes MB,MB...]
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

#include "host/code_editor.h"
#include "host/main_window.h"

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
    int runs = 5;
    std::vector<int> sizes{5, 50};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[++i]).split(',')) sizes.push_back(size.toInt());
        } else {
            std::fprintf(stderr, "usage: editor_bench [--runs N] [--sizes MB,MB...]\n");
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The editor's recent-files list goes to scratch settings, not the user's.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    std::printf("%-6s %-9s %10s %12s\n", "size", "editor", "time ms", "memory MiB");
    for (int megabytes : sizes) {
        const QString path = dir.filePath(QStringLiteral("page%1.html").arg(megabytes));
        WritePage(path, megabytes);
        double medians[2][2] = {};
        const char* kinds[] = {"bare", "quillbox"};
        for (int k = 0; k < 2; ++k) {
            std::vector<double> times, memory;
            for (int run = 0; run < runs; ++run) {
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--one"), QString::fromLatin1(kinds[k]), path});
                if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                    std::fprintf(stderr, "editor_bench: the %s run failed: %s\n", kinds[k],
                                 child.readAllStandardError().constData());
                    return 1;
                }
                const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
                times.push_back(fields.value(0).toDouble());
                memory.push_back(fields.value(1).toDouble() / 1024);
            }
            medians[k][0] = Median(times);
            medians[k][1] = Median(memory);
            std::printf("%3d MB %-9s %10.0f %12.1f\n", megabytes, kinds[k], medians[k][0], medians[k][1]);
        }
        std::printf("%3d MB ratio     %10.2f %12.2f\n", megabytes, medians[1][0] / medians[0][0],
                    medians[1][1] / medians[0][1]);
        std::fflush(stdout);
    }
    return 0;
}
