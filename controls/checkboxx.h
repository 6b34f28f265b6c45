// CheckBoxx: the plug-in's own check box. Draws a 12 x 12 box cell and its caption, keeps a
// checked state that a click, Space or Enter flips, sizes itself to its caption and underlines
// the caption while it has the focus. Raises no events.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/syscolor.h"
#include "platform/ui/user_control.h"

namespace qbx::controls {

// Everything one repaint of the check box depends on.
struct CheckBoxxLook {
    bool checked = false;
    bool underline = false;  // the caption while focused
    std::u16string caption;
    std::int32_t back_color = 0;
};

// The box cell from the sprite (empty or ticked), the area right of it cleared to the back
// colour and the caption printed at (kCaptionX, 0) in the surface's font.
void PaintCheckBoxx(gdi::Surface& surface, const gdi::Picture& sprite, const CheckBoxxLook& look);

class CheckBoxx : public ui::UserControl {
public:
    static constexpr char16_t kProgId[] = u"glyvel.CheckBoxx";
    static constexpr std::int32_t kDesignedBackColor = gdi::kSysButtonFace;
    static constexpr std::int32_t kCaptionX = 14;  // pixels

    CheckBoxx();

    void SetCaption(std::u16string caption);
    const std::u16string& Caption() const { return caption_; }
    bool Value() const { return value_; }
    void SetValue(bool value);
    // The background colour as stored: a system colour reference comes back unchanged.
    std::int32_t BckColor() const;
    void SetBckColor(std::int32_t color);

    // A check box named by its caption, checked as its value says.
    ui::AccessibleRole Role() const override { return ui::AccessibleRole::CheckBox; }
    std::u16string OwnAccessibleName() const override { return caption_; }
    std::optional<bool> AccessibleChecked() const override { return value_; }

    bool FocusUnderline() const;
    CheckBoxxLook Look() const;
    // The 24 x 12 sprite: x 0..11 the empty sunken box, x 12..23 the box with its tick.
    const ui::PicturePtr& Sprite() const { return sprite_; }

protected:
    void OnResize() override;
    void OnClick() override;
    void OnKeyUp(std::int16_t key_code, std::int16_t shift) override;
    void OnAccessiblePress() override;
    void OnEnterFocus() override;
    void OnExitFocus() override;
    void OnReadProperties(const ui::PropertyBag& bag) override;
    void OnWriteProperties(ui::PropertyBag& bag) override;

private:
    void SizeToCaption();
    void Redraw();
    void Toggle();

    std::u16string caption_;
    bool value_ = false;
    bool underline_ = false;
    ui::PicturePtr sprite_;
};

// The box sprite, drawn in code: greys and black only, no transparency.
ui::PicturePtr MakeCheckBoxSprite();

}  // namespace qbx::controls
