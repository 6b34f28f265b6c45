#include "forms/encode_action.h"

namespace qbx::forms {

void RunEncodeAction(EncodeActionBoxes& boxes, const encoder::StepCallback& processMessages) {
    // Copies: handlers that run inside the callback may change the boxes.
    const std::u16string address = boxes.AddressText();
    if (address.empty()) return;
    boxes.SetResultText(kEncodingBusyText);
    const std::u16string text = boxes.LinkText();
    const std::u16string link = encoder::EncodeMailtoLink(address, text, processMessages);
    boxes.SetResultText(link);
}

}  // namespace qbx::forms
