#include "platform/gdi/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "platform/com/runtime_error.h"
#include "platform/gdi/handles.h"
#include "platform/text/rounding.h"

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
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = row[x];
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
        const int count = std::max(reader.imageCount(), 1);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i)) break;
            QImage candidate = reader.read();
            if (!candidate.isNull() &&
                static_cast<long long>(candidate.width()) * candidate.height() >
                    static_cast<long long>(best.width()) * best.height())
                best = candidate;
        }
    } else {
        best = reader.read();
    }
    if (best.isNull()) throw InvalidPicture();
    return Picture::FromPixels(best.width(), best.height(), ToPixels(best),
                               icon ? PictureType::Icon : PictureType::Bitmap);
}

}  // namespace

Picture::Picture(int width, int height, std::vector<PixelA> pixels, PictureType type)
    : type_(type), width_(width), height_(height), pixels_(std::move(pixels)) {}

Picture::~Picture() {
    if (handle_ != 0) handles::Remove(handle_);
}

std::shared_ptr<const Picture> Picture::Empty() {
    return std::shared_ptr<const Picture>(new Picture(0, 0, {}, PictureType::None));
}

std::shared_ptr<const Picture> Picture::FromPixels(int width, int height,
                                                   std::vector<PixelA> pixels, PictureType type) {
    if (width < 0 || height < 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        (type == PictureType::None && !pixels.empty()))
        throw RuntimeError::InvalidProcedureCall();
    if (type == PictureType::None) return Empty();
    std::shared_ptr<Picture> picture(new Picture(width, height, std::move(pixels), type));
    picture->handle_ = handles::AddPicture(picture, type == PictureType::Icon);
    return picture;
}

std::shared_ptr<const Picture> Picture::Load(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.exists()) throw FileNotFound();
    if (!file.open(QIODevice::ReadOnly)) throw FileNotFound();
    return Read(&file);
}

std::shared_ptr<const Picture> Picture::LoadFromMemory(std::string_view bytes) {
    if (bytes.empty()) return Empty();
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return Read(&buffer);
}

PixelA Picture::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

std::shared_ptr<const Picture> Picture::FromBitmapHandle(HBITMAP handle) {
    return handles::FindBitmap(handles::ToId(handle));
}

std::shared_ptr<const Picture> Picture::FromIconHandle(HICON handle) {
    return handles::FindIcon(handles::ToId(handle));
}

}  // namespace qbx::gdi
