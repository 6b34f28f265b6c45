/*
 * Finds a caption's access key in one pass from the left: "A&&B&cd" steps over the pair and yields
 * "C".
 */
#include "platform/ui/access_key.h"

#include "platform/text/search.h"

namespace qbx::ui {

char16_t AccessKeyOf(std::u16string_view caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text::ToUpper(caption[i + 1]);
    }
    return 0;
}

}  // namespace qbx::ui
