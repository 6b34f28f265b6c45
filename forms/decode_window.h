// frmDeCode, the encoder window: the user types or corrects the address and the link text,
// encodes, then copies the link or inserts it. A frameless window with its own header (dragged
// by the left button, unloaded by a right click) and a close picture.
//
// Building FrmDeCode lays out its control table; loading its form runs the start-up step (the
// options record: the remembered address, the gradient); unloading runs the unload step (the
// address back into the record). Hiding keeps everything. The module keeps one while it is
// loaded and builds a new one after an unload, so that the next load starts afresh
// (plugin/forms_windows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controls/checkboxx.h"
#include "controls/xpb.h"
#include "forms/encode_action.h"
#include "platform/ui/form.h"

namespace qbx::forms {

// The help message of cmdHelp.
extern const std::u16string_view kDeCodeHelpText;
// The tooltip of the labels L(0) and L(1).
inline constexpr std::u16string_view kDecimalToolTip = u"Число в десятичной системе исчесления";

// What screen readers call the controls that have no caption or label, and what the "?"
// button is for.
inline constexpr std::u16string_view kResultAccessibleName = u"Результат";
inline constexpr std::u16string_view kClosePictureAccessibleName = u"Закрыть окно";
inline constexpr std::u16string_view kCopyAccessibleName = u"Копировать в буфер обмена";
inline constexpr std::u16string_view kHelpAccessibleDescription = u"Справка";

// The gradient's shift of white for the line `y` twips from the top of a client area `height`
// twips high: -(50 / height, rounded to single precision) x y, rounded half to even.
std::int32_t GradientAmount(std::int32_t y, float height);
// Draws the gradient into a background image in twips scale: one line per twip from y = 210 to
// the height (rounded), each ShiftColor(white, GradientAmount(y)), across the whole width.
void PaintGradient(gdi::Surface& background, float width, float height);

// The loaded window: its form and its controls by their names.
class FrmDeCode final : private EncodeActionBoxes {
public:
    FrmDeCode();
    ~FrmDeCode();
    FrmDeCode(const FrmDeCode&) = delete;
    FrmDeCode& operator=(const FrmDeCode&) = delete;

    ui::Form& form() { return form_; }

    // Shows the window modally with no owner (loading it first), with the focus on the address
    // wherever it was when the window was hidden; returns once it is hidden or unloaded, with
    // the text the insert button handed over, or nullopt.
    std::optional<std::u16string> ShowModal();

    // The close sprite's Left in P(0)'s pixels: 0 normal, -18 pressed.
    std::int32_t SpriteLeft() const;

    ui::Form form_;
    ui::TextBox& txtText;
    ui::PictureBox& P0;
    ui::Image& img1_2;
    controls::XpB& cmdClose;
    controls::XpB& cmdPast;
    ui::TextBox& txtAddr;
    ui::TextBox& txtResult;
    controls::XpB& cmdCrypt;
    controls::XpB& cmdCopy;
    controls::XpB& cmdHelp;
    ui::Label& Label1;
    ui::Shape& Shape1;
    ui::Label& L1;
    ui::Label& L0;
    ui::Label& Header;
    controls::CheckBoxx& chJava;

private:
    // EncodeActionBoxes.
    std::u16string AddressText() const override { return txtAddr.Text(); }
    std::u16string LinkText() const override { return txtText.Text(); }
    void SetResultText(std::u16string_view text) override;

    void StartUp();
    void UnloadStep();
    void FlipSprite();

    void cmdCrypt_Click();
    void txtResult_Change();
    void cmdCopy_Click();
    void cmdPast_Click();
    void cmdClose_Click();
    void cmdHelp_Click();
    void Header_MouseDown(std::int16_t button);
    void Header_MouseUp(std::int16_t button);
    void img1_Click(int index);
    void img1_DblClick(int index);

    std::optional<std::u16string> inserted_;
    // The result box shows the busy text of a running encode: nothing to copy or insert yet.
    bool busy_ = false;
};

}  // namespace qbx::forms
