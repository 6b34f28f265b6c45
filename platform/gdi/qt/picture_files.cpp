// Pictures read from image files and memory: Qt's image readers behind Picture::Load.
#include "platform/gdi/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "platform/runtime_error.h"

namespace qbx::gdi {
namespace {

RuntimeError FileNotFound() { return {53, u"File not found"}; }
RuntimeError InvalidPicture() { return {481, u"Invalid picture"}; }

std::vector<PixelA> ToPixels(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::vector<PixelA> pixels;
    pixels.reserve(static_cast<std::size_t>(image.width()) *
                   static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds only because the conversion above gives four bytes per pixel, whatever
        // depth the file had.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = row[x];
            // Red moves from the high end of QRgb to the low byte: opaque red 0xFFFF0000 is stored
            // as 0xFF0000FF.
            pixels.push_back(static_cast<PixelA>(qAlpha(p)) << 24 |
                             RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    }
    return pixels;
}

// Reads the image a device holds; for an icon file the largest of its images.
std::shared_ptr<const Picture> Read(QIODevice* device) {
    QImageReader reader(device);
    const QByteArray format = reader.format().toLower();
    const bool icon = format == "ico" || format == "cur";
    QImage best;
    if (icon) {
        // A reader that cannot tell its image count returns 0; one read is still tried then.
        const int count = std::max(reader.imageCount(), 1);
        for (int i = 0; i < count; ++i) {
            // Image 0 needs no jump. A failed jump ends the search but keeps the best image so
            // far.
            if (i > 0 && !reader.jumpToImage(i)) break;
            QImage candidate = reader.read();
            // A null best has area 0, so the first readable image is taken; on equal areas the
            // earlier one stays.
            if (!candidate.isNull() &&
                static_cast<long long>(candidate.width()) * candidate.height() >
                    static_cast<long long>(best.width()) * best.height())
                best = candidate;
        }
    } else {
        best = reader.read();
    }
    // Null covers both an unknown format and a failed decode.
    if (best.isNull()) throw InvalidPicture();
    return Picture::FromPixels(best.width(), best.height(), ToPixels(best),
                               icon ? PictureType::Icon : PictureType::Bitmap);
}

}  // namespace

std::shared_ptr<const Picture> Picture::Load(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // An empty path, a missing file and one that cannot be opened all give the same error.
    if (path.empty() || !file.exists()) throw FileNotFound();
    if (!file.open(QIODevice::ReadOnly)) throw FileNotFound();
    return Read(&file);
}

std::shared_ptr<const Picture> Picture::LoadFromMemory(std::string_view bytes) {
    // No bytes means the empty picture, not an error.
    if (bytes.empty()) return Empty();
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The buffer works on data without copying it, so data has to be declared first and outlive
    // it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return Read(&buffer);
}

}  // namespace qbx::gdi
