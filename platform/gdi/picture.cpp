/*
 * Builds immutable pictures and ties each non-empty one to a handle: FromPixels registers it, the
 * destructor removes the entry, and the two handle lookups turn a number back into a shared owner.
 */
#include "platform/gdi/picture.h"

#include "platform/gdi/handles.h"
#include "platform/runtime_error.h"

namespace qbx::gdi {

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
    // Negative sizes are refused before the casts, which would wrap them to huge values. A 5 x 0
    // picture of type None passes and becomes the 0 x 0 empty picture.
    if (width < 0 || height < 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        (type == PictureType::None && !pixels.empty()))
        throw RuntimeError::InvalidProcedureCall();
    if (type == PictureType::None) return Empty();
    std::shared_ptr<Picture> picture(new Picture(width, height, std::move(pixels), type));
    // Registration needs the finished shared_ptr, from which the table takes its weak reference.
    picture->handle_ = handles::AddPicture(picture, type == PictureType::Icon);
    return picture;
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
