// What the X server's screen shows in a rectangle, for the end-to-end scripts (no ImageMagick
// needed): prints a checksum of its pixels, or saves them as a PNG file.
//   screen_probe X Y WIDTH HEIGHT [FILE.png]
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: screen_probe X Y WIDTH HEIGHT [FILE.png]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1;
    const QImage image = screen->grabWindow(0, std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                                            std::atoi(argv[4]))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return 1;
    if (argc == 6) return image.save(QString::fromLocal8Bit(argv[5]), "PNG") ? 0 : 1;
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    std::printf("%s\n", hash.result().toHex().constData());
    return 0;
}
