#include "forms/decode_window.h"

#include <exception>
#include <utility>

#include "controls/color.h"
#include "forms/control_table.h"
#include "forms/encode_action.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/syscolor.h"
#include "platform/text/rounding.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/services.h"
#include "platform/ui/window.h"
#include "resources/pictures.h"
#include "resources/version_info.h"
#include "settings/options_record.h"

namespace qbx::forms {

const std::u16string_view kDeCodeHelpText =
    u"Данный плагин шыфрует электронный адрес для скрытия его от спам-сниферов:\r\n"
    u"программы, которые шастают по интернету в поисках e-mail адресов с целью\r\n"
    u"создания баз для спам рассылок (реклама на которую вы не подписывались).\r\n\r\n"
    u"Простое шифрование (без Java) заключается в замене букв адреса на т.н.\r\n"
    u"эскейп-последовательности: специальные сочетания символов понятные всем\r\n"
    u"програмам отображающим HTML код.\r\n\r\n";

namespace {

constexpr std::int32_t kBoxGrey = RGB(224, 224, 224);
constexpr std::int32_t kWhite = RGB(255, 255, 255);
constexpr std::int32_t kClientWidth = 3750;
constexpr std::int32_t kClientHeight = 2640;
// The gradient starts 30 above the header's lower edge (15 + 225 = 240), so no gap shows between
// the two.
constexpr std::int32_t kGradientTop = 210;
// Distance between the two positions of the close sprite: its left edge is either 0 or -18.
constexpr std::int32_t kSpriteFrameWidth = 18;

// ---- the control table ------------------------------------------------------------------------

struct TextBoxRow {
    std::u16string_view name;
    Bounds bounds;
    bool multiLine;  // several lines with a vertical scroll bar
    std::int32_t tab;
};
constexpr TextBoxRow kTxtText{u"txtText", {660, 615, 3030, 285}, false, 10};
constexpr TextBoxRow kTxtAddr{u"txtAddr", {660, 315, 3030, 285}, false, 0};
constexpr TextBoxRow kTxtResult{u"txtResult", {660, 1245, 3015, 1035}, true, 1};

constexpr ButtonRow kCmdClose{u"cmdClose", {675, 2325, 945, 285}, u"Закрыть", 0, 0, 4};
// Starts disabled, as does cmdCopy, because the result box is still empty; txtResult_Change
// enables both.
constexpr ButtonRow kCmdPast{u"cmdPast", {1680, 2325, 1995, 285}, u"Вставить в Quillbox", 0, 0, 3,
                             false};
constexpr ButtonRow kCmdCrypt{u"cmdCrypt", {2175, 930, 1515, 285}, u"Зашифровать", 0, 0, 5};
constexpr ButtonRow kCmdCopy{u"cmdCopy", {90, 1770, 525, 495}, u"", 16, 16, 6, false};
constexpr ButtonRow kCmdHelp{u"cmdHelp", {90, 2325, 525, 285}, u"?", 0, 0, 9};

struct LabelRow {
    std::u16string_view name;
    Bounds bounds;
    std::u16string_view caption;
    ui::Alignment alignment;
    ui::BackStyle backStyle;
    std::int32_t backColor;
    std::int32_t foreColor;
    std::u16string_view toolTip;
};
constexpr LabelRow kLabel1{u"Label1", {660, 930, 1455, 285}, u"", ui::Alignment::Left,
                            ui::BackStyle::Opaque, kBoxGrey, gdi::kSysWindowText, u""};
constexpr LabelRow kL1{u"L(1)", {30, 660, 585, 195}, u"Текст", ui::Alignment::Right,
                        ui::BackStyle::Transparent, gdi::kSysButtonFace, gdi::kSysWindowText,
                        kDecimalToolTip};
constexpr LabelRow kL0{u"L(0)", {45, 375, 555, 195}, u"E-mail", ui::Alignment::Right,
                        ui::BackStyle::Transparent, gdi::kSysButtonFace, gdi::kSysWindowText,
                        kDecimalToolTip};
constexpr LabelRow kHeader{u"Header", {0, 15, 5205, 225}, u" Glyphveil", ui::Alignment::Left,
                            ui::BackStyle::Opaque, RGB(212, 212, 212), RGB(0, 0, 192), u""};

struct LineRow {
    std::u16string_view name;
    double x1, y1, x2, y2;
    std::int32_t color;
};
// In z-order over the labels: the lines of the header lie above it.
constexpr LineRow kLines[] = {
    {u"Line1", 3675, 1260, 3675, 2280, gdi::kSysWindowText},
    {u"Line(4)", 3735, 230, 3735, 0, RGB(0, 0, 128)},
    {u"Line(2)", -540, 240, 8453, 240, RGB(0, 0, 64)},
    {u"Line(1)", 0, 0, 5475, 0, RGB(0, 0, 128)},
    {u"Line(3)", 0, 230, 0, 0, RGB(0, 0, 128)},
    {u"Line(0)", 3405, 230, 3405, 0, RGB(0, 0, 64)},
};

// Frames Label1 with 15 to spare above and below: 915 to 1230 around 930 to 1215.
constexpr Bounds kShape1{660, 915, 1455, 315};
constexpr Bounds kP0{3450, 30, 255, 195};
constexpr std::int32_t kP0Tab = 7;
constexpr Bounds kChJava{735, 990, 1290, 180};
constexpr std::int32_t kChJavaTab = 12;

// ---- building -------------------------------------------------------------------------------

ui::TextBox& AddTextBox(ui::Form& form, const TextBoxRow& row) {
    auto& box = Place(form.AddControl<ui::TextBox>(std::u16string(row.name)), row.bounds);
    if (row.multiLine) box.SetMultiLine(true, ui::ScrollBars::Vertical);
    box.SetBackColor(kBoxGrey);
    box.SetTabIndex(row.tab);
    return box;
}

ui::Label& AddLabel(ui::Form& form, const LabelRow& row) {
    auto& label = Place(form.Add<ui::Label>(std::u16string(row.name)), row.bounds);
    label.SetCaption(std::u16string(row.caption));
    label.SetAlignment(row.alignment);
    label.SetBackStyle(row.backStyle);
    label.SetBackColor(row.backColor);
    label.SetForeColor(row.foreColor);
    label.SetToolTipText(std::u16string(row.toolTip));
    return label;
}

// Returns the form so that the first control's initialiser can configure it before anything is
// added.
ui::Form& Configure(ui::Form& form) {
    form.SetBorderStyle(ui::BorderStyle::FixedDialog);
    form.SetCaption(u"");
    form.SetShowInTaskbar(false);
    form.SetClientSize(kClientWidth, kClientHeight);
    form.SetStartUpPosition(ui::StartUpPosition::CenterOwner);
    form.SetBackColor(gdi::kSysButtonFace);
    return form;
}

ui::PictureBox& AddCloseBox(ui::Form& form) {
    auto& box = Place(form.AddControl<ui::PictureBox>(u"P(0)"), kP0);
    box.SetBackColor(kBoxGrey);
    box.SetTabIndex(kP0Tab);
    box.SetTabStop(false);  // it shows no focus
    return box;
}

ui::Image& AddCloseSprite(ui::PictureBox& box) {
    auto& image = box.Add<ui::Image>(u"img1(2)");
    image.SetPicture(gdi::Picture::LoadFromMemory(resources::CloseSpriteGif()));
    image.SetLeft(0);
    image.SetTop(-1);
    return image;
}

controls::CheckBoxx& AddHiddenCheckBox(ui::Form& form) {
    auto& check = form.AddUserControl<controls::CheckBoxx>(u"chJava");
    ui::PropertyBag design;
    design.Set(u"Caption", std::u16string(u"Java-скрипты"));
    design.Set(u"BC", kBoxGrey);
    check.NotifyReadProperties(design);
    ui::UserControlHost& host = Place(form.HostOf(check), kChJava);
    host.SetTabIndex(kChJavaTab);
    host.SetVisible(false);
    return check;
}

}  // namespace

// ---- the gradient -----------------------------------------------------------------------------

std::int32_t GradientAmount(std::int32_t y, float height) {
    const float k = static_cast<float>(50.0 / static_cast<double>(height));
    return static_cast<std::int32_t>(text::RoundHalfEven(-static_cast<double>(k) * y));
}

void PaintGradient(gdi::Surface& background, float width, float height) {
    const auto last = static_cast<std::int32_t>(text::RoundHalfEven(height));
    // Starts at 210 and includes the last line; a height that rounds below 210 draws nothing.
    for (std::int32_t y = kGradientTop; y <= last; ++y) {
        // About 15 twip lines fall on one pixel row and the last one drawn is what it shows: the
        // others are left out.
        if (y < last && background.ToPixelsY(y) == background.ToPixelsY(y + 1)) continue;
        const std::int32_t color = controls::ShiftColor(kWhite, GradientAmount(y, height));
        background.Line(0, y, width, y, color);
    }
}

// ---- the window -------------------------------------------------------------------------------

FrmDeCode::FrmDeCode()
    : form_(u"frmDeCode"),
      txtText(AddTextBox(Configure(form_), kTxtText)),
      P0(AddCloseBox(form_)),
      img1_2(AddCloseSprite(P0)),
      cmdClose(AddButton(form_, kCmdClose)),
      cmdPast(AddButton(form_, kCmdPast)),
      txtAddr(AddTextBox(form_, kTxtAddr)),
      txtResult(AddTextBox(form_, kTxtResult)),
      cmdCrypt(AddButton(form_, kCmdCrypt)),
      cmdCopy(AddButton(form_, kCmdCopy, gdi::Picture::LoadFromMemory(resources::CopyPictureGif()))),
      cmdHelp(AddButton(form_, kCmdHelp)),
      Label1(AddLabel(form_, kLabel1)),
      Shape1(form_.Add<ui::Shape>(u"Shape1")),
      L1(AddLabel(form_, kL1)),
      L0(AddLabel(form_, kL0)),
      Header(AddLabel(form_, kHeader)),
      chJava(AddHiddenCheckBox(form_)) {
    Place(Shape1, kShape1);
    Shape1.SetBorderColor(gdi::kSysWindowText);
    for (const LineRow& row : kLines) {
        auto& line = form_.Add<ui::Line>(std::u16string(row.name));
        line.SetPoints(row.x1, row.y1, row.x2, row.y2);
        line.SetBorderColor(row.color);
    }

    // For screen readers: the window by the title its header shows, the two boxes by their
    // labels, and what has no caption by what it does.
    form_.SetAccessibleName(std::u16string(resources::kAppTitle));
    txtAddr.SetLabelledBy(&L0);
    txtText.SetLabelledBy(&L1);
    txtResult.SetAccessibleName(std::u16string(kResultAccessibleName));
    P0.SetAccessibleName(std::u16string(kClosePictureAccessibleName));
    form_.HostOf(cmdCopy).SetAccessibleName(std::u16string(kCopyAccessibleName));
    form_.HostOf(cmdHelp).SetAccessibleDescription(std::u16string(kHelpAccessibleDescription));

    form_.on_load = [this] { StartUp(); };
    form_.on_unload = [this] { UnloadStep(); };
    cmdCrypt.Connect(controls::XpB::kClickEvent, [this] { cmdCrypt_Click(); });
    cmdCopy.Connect(controls::XpB::kClickEvent, [this] { cmdCopy_Click(); });
    cmdPast.Connect(controls::XpB::kClickEvent, [this] { cmdPast_Click(); });
    cmdClose.Connect(controls::XpB::kClickEvent, [this] { cmdClose_Click(); });
    cmdHelp.Connect(controls::XpB::kClickEvent, [this] { cmdHelp_Click(); });
    txtResult.on_change = [this] { txtResult_Change(); };
    // Escape closes the window as its close button does (the text boxes keep their content).
    form_.on_escape = [this] { cmdClose_Click(); };
    Header.on_mouse_down = [this](std::int16_t button, std::int16_t, float, float) {
        Header_MouseDown(button);
    };
    Header.on_mouse_up = [this](std::int16_t button, std::int16_t, float, float) {
        Header_MouseUp(button);
    };
    img1_2.on_mouse_down = [this](std::int16_t, std::int16_t, float, float) { FlipSprite(); };
    img1_2.on_mouse_up = [this](std::int16_t, std::int16_t, float, float) { FlipSprite(); };
    img1_2.on_click = [this] { img1_Click(2); };
    // A screen reader's press of the close picture is a click on its sprite.
    P0.on_accessible_press = [this] { img1_Click(2); };
    img1_2.on_dbl_click = [this] { img1_DblClick(2); };
}

// The unload step uses the controls, so it runs while they are all still there.
FrmDeCode::~FrmDeCode() { form_.Unload(); }

std::optional<std::u16string> FrmDeCode::ShowModal() {
    // Also when the window was hidden with the focus elsewhere (on cmdPast, which hid it).
    txtAddr.SetFocus();
    inserted_.reset();
    form_.ShowModal(nullptr);
    return std::exchange(inserted_, {});
}

std::int32_t FrmDeCode::SpriteLeft() const { return img1_2.Left(); }

void FrmDeCode::StartUp() {
    const settings::Options options = settings::ReadOptions();  // may throw: nothing changed yet
    if (options.rememberAddress) txtAddr.SetText(options.address);
    if (!options.gradient) return;
    gdi::Surface& background = form_.surface();
    form_.SetAutoRedraw(true);
    PaintGradient(background, static_cast<float>(form_.ClientWidth()),
                  static_cast<float>(form_.ClientHeight()));
    form_.SetAutoRedraw(false);
}

void FrmDeCode::UnloadStep() {
    // The store fails only before it writes (an unreadable switch): the window closes all the
    // same, and the record keeps what it had.
    try {
        settings::UpdateRememberedAddress(txtAddr.Text());
    } catch (const std::exception&) {
    }
}

void FrmDeCode::FlipSprite() {
    const std::int32_t left = img1_2.Left();
    // Toggles between the two positions by taking the magnitude first: 0 gives 0 - 18 = -18, and
    // -18 gives 18 - 18 = 0.
    img1_2.SetLeft((left < 0 ? -left : left) - kSpriteFrameWidth);
}

void FrmDeCode::cmdCrypt_Click() {
    // The callback lets the action dispatch waiting messages, so other handlers of this window can
    // run before it returns; busy_ keeps copy and insert disabled while the busy text stands.
    RunEncodeAction(*this, [] { ui::ProcessPendingMessages(); });
}

void FrmDeCode::SetResultText(std::u16string_view text) {
    // Only the encode action writes here, so the busy text here is its busy text (a link
    // never reads so).
    busy_ = text == kEncodingBusyText;
    // Must follow the assignment to busy_, which txtResult_Change reads: with the order reversed,
    // the busy text would be judged by the old flag and could enable copy and insert.
    txtResult.SetText(std::u16string(text));
}

void FrmDeCode::txtResult_Change() {
    // Copy and insert wait for the link: the busy text is not a result.
    SetButtonEnabled(form_, cmdCopy, !busy_ && !txtResult.Text().empty());
    SetButtonEnabled(form_, cmdPast, cmdCopy.Enabled());
}

void FrmDeCode::cmdCopy_Click() {
    const std::u16string text = txtResult.Text();
    // An empty result returns before the clipboard is cleared, so what it held stays.
    if (text.empty()) return;
    // A clipboard that cannot be opened leaves the copy undone; nothing to report.
    ui::ClipboardService& clipboard = ui::Clipboard();
    if (clipboard.Clear()) clipboard.SetText(text);
}

void FrmDeCode::cmdPast_Click() {
    // Stored before hiding, because hiding ends the modal showing and DeCodeWindow::ShowModal
    // takes the text right after.
    inserted_ = txtResult.Text();
    form_.Hide();
}

void FrmDeCode::cmdClose_Click() { form_.Hide(); }

void FrmDeCode::cmdHelp_Click() {
    ui::MsgBox(kDeCodeHelpText, ui::kMsgBoxInformation | ui::kMsgBoxOkOnly, resources::kAppTitle);
}

void FrmDeCode::Header_MouseDown(std::int16_t button) {
    if (button != ui::kLeftButton) return;
    // Mouse capture has to be released first, or the system's own move loop would not get the
    // mouse.
    ReleaseCapture();
    // Reports the press as one on a title bar, so that the system drags the window by its header
    // label.
    SendMessageA(form_.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void FrmDeCode::Header_MouseUp(std::int16_t button) {
    ReleaseCapture();
    // Unlike cmdClose, a right click on the header unloads the form: UnloadStep runs, and
    // DropUnloaded can then destroy the object.
    if (button == ui::kRightButton) form_.Unload();
}

void FrmDeCode::img1_Click(int index) {
    FlipSprite();
    if (index == 2) form_.Unload();
}

void FrmDeCode::img1_DblClick(int index) {
    img1_Click(index);
    // Undoes the flip made in img1_Click: 0 went to -18 there and comes back to 0 here. The image
    // must still exist after the unload, which holds because the form is a member of this object.
    FlipSprite();
}

}  // namespace qbx::forms
