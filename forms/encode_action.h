// The encode button's action: reads the encoder window's boxes, shows the busy text while the
// encoder runs, then shows the link.
#pragma once

#include <string>
#include <string_view>

#include "encoder/mailto_encoder.h"

namespace qbx::forms {

// Shown in the result box while an encoding runs.
inline constexpr std::u16string_view kEncodingBusyText = u"Идет шифрование...";

// The three boxes of the encoder window that the action reads and writes.
class EncodeActionBoxes {
public:
    virtual std::u16string AddressText() const = 0;   // txtAddr
    virtual std::u16string LinkText() const = 0;      // txtText
    virtual void SetResultText(std::u16string_view text) = 0;  // txtResult

protected:
    ~EncodeActionBoxes() = default;
};

// An empty address box stops the action before anything changes. Otherwise the result box gets
// the busy text, then the link of the address box and the link-text box. `processMessages` runs
// after every encoder step; an action started from it runs to its end first, and this one then
// writes its own link.
void RunEncodeAction(EncodeActionBoxes& boxes, const encoder::StepCallback& processMessages);

}  // namespace qbx::forms
