#include "encoder/encode_action.h"

namespace qbx::encoder {

void RunEncodeAction(EncodeActionBoxes& boxes, const StepCallback& processMessages) {
    // Copies: handlers that run inside the callback may change the boxes.
    const std::u16string address = boxes.AddressText();
    if (address.empty()) return;
    boxes.SetResultText(kEncodingBusyText);
    const std::u16string text = boxes.LinkText();
    const std::u16string link = EncodeMailtoLink(address, text, processMessages);
    boxes.SetResultText(link);
}

}  // namespace qbx::encoder
