// The pictures of the windows, drawn by draw_pictures.py into pictures/ and built into the module
// as the bytes of their files (for gdi::Picture::LoadFromMemory).
#pragma once

#include <string_view>

namespace qbx::resources {

std::string_view CloseSpriteGif();   // 33 x 15: the close button, normal (0-17) and pressed (18-32)
std::string_view CopyPictureGif();   // 16 x 16, transparent RGB(252, 254, 252)
std::string_view UnloadPictureGif(); // 18 x 18, transparent white
std::string_view AboutPictureGif();  // 30 x 29, transparent near-white
std::string_view DialogIcon();       // 16 x 16 true-colour icon

}  // namespace qbx::resources
