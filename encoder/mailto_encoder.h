// The mailto link encoder: every character of the address and of the link text becomes a decimal
// numeric character reference, so the link carries no readable address.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "encoder/link_writer.h"

namespace qbx::encoder {

// Called once after every step of the encoder's loops. The encoder window passes one that
// processes its pending messages, so handlers (a second encode included) may run inside it.
using StepCallback = std::function<void()>;

// Builds `<A HREF="mailto:ADDRESS">TEXT</A>` with ADDRESS and TEXT written as "&#N;" references.
//
// A "mailto:" prefix (any letter case) is dropped from the address once. In the address a "%"
// followed by a positive whole number (see ReadLeadingWholeNumber) stays a URL escape when the
// characters after it are exactly that number's decimal digits: "%" and those digits are written
// as they stand. Every other "%" becomes "&#37;" and the characters after it are encoded one by
// one, so the decoded link always holds the address unchanged. A valid surrogate pair is one
// character, written with its code point. The callback, when set, runs after every address step
// and every text character.
// Keeps no state between calls, so nested calls from the callback are safe.
std::u16string EncodeMailtoLink(std::u16string_view address, std::u16string_view text,
                                const StepCallback& callback = {});

// The same link written in pieces, for output that streams: the opening tag with the encoded
// address, then the text's references (LinkWriter::References or ReferencesOfUtf8), then the
// closing tag. `lowerCase` writes `<a href="...">` and `</a>` instead of the upper-case tags.
void WriteLinkOpening(LinkWriter& out, std::u16string_view address, bool lowerCase = false);
void WriteLinkClosing(LinkWriter& out, bool lowerCase = false);

// The address without a leading "mailto:" (any letter case), as the encoder reads it.
std::u16string_view WithoutMailtoPrefix(std::u16string_view address);

}  // namespace qbx::encoder
