// Text through Qt: QFont for metrics, QPainter into an 8-bit image for glyph coverage.
#include "platform/gdi/qt/qt_text_engine.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/gdi/qt/qt_font.h"
#include "platform/gdi/qt/qt_string.h"
#include "platform/gdi/units.h"

namespace qbx::gdi {
namespace {

class QtTextEngine final : public TextEngine {
public:
    FontMetrics Metrics(const Font& font) override {
        if (!Available()) return cells_.Metrics(font);
        QFontMetrics fm(QtFont(font));
        FontMetrics m;
        m.height = fm.height();
        m.ascent = fm.ascent();
        m.underline_rows = std::max(fm.lineWidth(), 1);
        m.underline_top = std::min(m.ascent + std::max(fm.underlinePos(), 1), m.height - 1);
        m.average_width = std::max(fm.averageCharWidth(), 1);
        return m;
    }

    int Width(const Font& font, std::u16string_view text) override {
        if (text.empty()) return 0;
        if (!Available()) return cells_.Width(font, text);
        return QFontMetrics(QtFont(font)).horizontalAdvance(ToQString(text));
    }

    Coverage Render(const Font& font, std::u16string_view text) override {
        Coverage c;
        if (text.empty()) return c;
        if (!Available()) return cells_.Render(font, text);
        const QFont qfont = QtFont(font);
        const QFontMetrics fm(qfont);
        const QString s = ToQString(text);
        // Room for glyphs that overhang their advance (italics, some accents).
        c.width = fm.horizontalAdvance(s) + fm.maxWidth() / 2 + 2;
        c.height = fm.height();
        QImage image(c.width, c.height, QImage::Format_Alpha8);
        image.fill(0);
        {
            QPainter painter(&image);
            painter.setFont(qfont);
            painter.setPen(Qt::black);
            painter.drawText(0, fm.ascent(), s);
        }
        c.alpha.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            const uchar* row = image.constScanLine(y);
            std::copy(row, row + c.width,
                      c.alpha.begin() + static_cast<std::ptrdiff_t>(y) * c.width);
        }
        return c;
    }

private:
    // Qt fonts need a QGuiApplication. Without one (after it has gone) the engine answers with
    // fixed cells rather than abort; fonts made under an earlier application are dropped.
    bool Available() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QGuiApplication*>(app)) return false;
        if (app != owner_) {
            fonts_.clear();
            owner_ = app;
            // Make sure the dialog face is there even where fontconfig does not list it.
            if (!QFontDatabase::families().contains(QString::fromLatin1(kDialogFace)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(kDialogFontFile));
        }
        return true;
    }

    QFont QtFont(const Font& font) {
        auto key = std::make_tuple(font.face, FontPixelSize(font.size), font.bold, font.italic);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        QFont qfont = ToQFont(font);
        qfont.setKerning(false);
        qfont.setHintingPreference(QFont::PreferFullHinting);
        // The surface draws underlines itself, from the metrics.
        qfont.setUnderline(false);
        fonts_.emplace(key, qfont);
        return qfont;
    }

    std::map<std::tuple<std::u16string, int, bool, bool>, QFont> fonts_;
    QCoreApplication* owner_ = nullptr;
    FixedCellTextEngine cells_;
};

}  // namespace

bool QtTextEngineAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

std::shared_ptr<TextEngine> MakeQtTextEngine() {
    if (!QtTextEngineAvailable()) return nullptr;
    return std::make_shared<QtTextEngine>();
}

}  // namespace qbx::gdi
