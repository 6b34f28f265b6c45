#include "site/mailto_url.h"

#include <algorithm>

#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"

namespace glyphveil {
namespace {

bool IsAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsIn(unsigned char c, std::string_view set) { return set.find(static_cast<char>(c)) != set.npos; }

// What a URI cannot hold at all.
bool NeverInUri(unsigned char c) { return c <= 0x20 || c >= 0x7F || IsIn(c, "\"<>\\^`{|}"); }

void AppendEscape(std::u16string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(static_cast<char16_t>(kHex[c >> 4]));
    out.push_back(static_cast<char16_t>(kHex[c & 0xF]));
}

// Recipients and the address's own query: existing escapes stay, what must not stand is escaped.
void AppendKeepingEscapes(std::u16string& out, std::u16string_view text, std::string_view alsoEscape) {
    const std::string bytes = qbx::text::Utf16ToUtf8(text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool escapeStart = c == '%' && i + 2 < bytes.size() &&
                                 IsHex(static_cast<unsigned char>(bytes[i + 1])) &&
                                 IsHex(static_cast<unsigned char>(bytes[i + 2]));
        if ((c == '%' && !escapeStart) || NeverInUri(c) || IsIn(c, alsoEscape)) {
            AppendEscape(out, c);
        } else {
            out.push_back(c);
        }
    }
}

// A field's value: everything but the characters a value may hold as they are.
void AppendValue(std::u16string& out, std::u16string_view value) {
    for (const char b : qbx::text::Utf16ToUtf8(value)) {
        const auto c = static_cast<unsigned char>(b);
        if (IsAlnum(c) || IsIn(c, "-._~!$'()*,;:@")) {
            out.push_back(c);
        } else {
            AppendEscape(out, c);
        }
    }
}

// Line breaks of any kind (CR LF, LF, CR) as CR LF.
std::u16string WithCrLf(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            out += u"\r\n";
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::u16string Joined(const std::vector<std::u16string>& addresses) {
    std::u16string out;
    for (const std::u16string& a : addresses) {
        if (!out.empty()) out.push_back(u',');
        out += a;
    }
    return out;
}

// Where the address's own query begins: at the first "?" whose first field has a name and "="
// before any "@" ("x?y@z" is one address, "a@b?subject=c@d" an address and a subject); npos
// when there is none.
std::size_t QueryStart(std::u16string_view address) {
    for (std::size_t q = address.find(u'?'); q != std::u16string_view::npos; q = address.find(u'?', q + 1)) {
        const std::u16string_view field = address.substr(q + 1, address.find(u'&', q + 1) - (q + 1));
        const std::size_t equals = field.find(u'=');
        if (equals != std::u16string_view::npos && equals > 0 && field.substr(0, equals).find(u'@') == field.npos) {
            return q;
        }
    }
    return std::u16string_view::npos;
}

}  // namespace

std::u16string BuildMailtoUrl(std::u16string_view address, const MailtoFields& fields) {
    address = qbx::encoder::WithoutMailtoPrefix(address);
    const std::size_t question = QueryStart(address);
    std::u16string url = u"mailto:";
    // "&", ";" and "=" may stand in a local part, but a reader of the URL would take them for
    // the delimiters of header fields.
    AppendKeepingEscapes(url, address.substr(0, question), "/#[]?&;=");
    char16_t separator = u'?';
    if (question != std::u16string_view::npos && question + 1 < address.size()) {
        url.push_back(separator);
        AppendKeepingEscapes(url, address.substr(question + 1), "#");
        separator = u'&';
    }
    auto field = [&](std::u16string_view name, std::u16string_view value) {
        url.push_back(separator);
        url += name;
        url.push_back(u'=');
        AppendValue(url, value);
        separator = u'&';
    };
    if (!fields.cc.empty()) field(u"cc", Joined(fields.cc));
    if (!fields.bcc.empty()) field(u"bcc", Joined(fields.bcc));
    if (!fields.subject.empty()) field(u"subject", fields.subject);
    if (!fields.body.empty()) field(u"body", WithCrLf(fields.body));
    return url;
}

std::u16string MailtoUrlOfHref(std::u16string_view value) {
    // A URL reader drops the controls and spaces around it and the tabs and line breaks in it.
    while (!value.empty() && value.front() <= 0x20) value.remove_prefix(1);
    while (!value.empty() && value.back() <= 0x20) value.remove_suffix(1);
    std::u16string kept;
    for (const char16_t c : value) {
        if (c != u'\t' && c != u'\n' && c != u'\r') kept.push_back(c);
    }
    const std::u16string_view href = qbx::encoder::WithoutMailtoPrefix(kept);
    const std::size_t question = std::min(href.find(u'?'), href.find(u'#'));
    std::u16string url = u"mailto:";
    AppendKeepingEscapes(url, href.substr(0, question), "/[]&;=");
    if (question != std::u16string_view::npos) {
        url.push_back(href[question]);
        AppendKeepingEscapes(url, href.substr(question + 1), "");
    }
    return url;
}

std::u16string DisplayedAddress(std::u16string_view address) {
    address = qbx::encoder::WithoutMailtoPrefix(address);
    return std::u16string(address.substr(0, QueryStart(address)));
}

bool IsEmailAddress(std::u16string_view recipients) {
    if (recipients.empty()) return false;
    for (std::size_t from = 0; from <= recipients.size();) {
        const std::size_t comma = std::min(recipients.find(u',', from), recipients.size());
        const std::u16string_view one = recipients.substr(from, comma - from);
        const std::size_t at = one.rfind(u'@');
        if (at == std::u16string_view::npos || at == 0 || at + 1 == one.size()) return false;
        for (const char16_t c : one) {
            if (c <= 0x20 || c == 0x7F) return false;
        }
        const std::u16string_view domain = one.substr(at + 1);
        if (domain.front() == u'.' || domain.back() == u'.' || domain.find(u"..") != domain.npos) return false;
        from = comma + 1;
    }
    return true;
}

}  // namespace glyphveil
