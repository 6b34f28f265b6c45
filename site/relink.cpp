#include "site/relink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "anchor/selection_anchor.h"
#include "encoder/mailto_encoder.h"
#include "platform/posix_handles.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"
#include "site/mailto_url.h"

namespace glyphveil {
namespace {

using qbx::anchor::AnchorBounds;
using qbx::encoder::LinkWriter;
using Take = std::function<void(std::string_view)>;

constexpr std::size_t kPiece = 256 * 1024;  // read, spooled and written in pieces of this size

// A selection read whole and checked, handed out in pieces.
class Selection {
public:
    virtual std::size_t size() const = 0;
    // Gives the bytes from `begin` to `end` to `take`, in order, in one piece or more.
    virtual void Read(std::size_t begin, std::size_t end, const Take& take) const = 0;

    std::string Copy(std::size_t begin, std::size_t end) const {
        std::string bytes;
        Read(begin, end, [&](std::string_view piece) { bytes += piece; });
        return bytes;
    }

protected:
    ~Selection() = default;
};

class SelectionInMemory final : public Selection {
public:
    explicit SelectionInMemory(std::string_view bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    void Read(std::size_t begin, std::size_t end, const Take& take) const override {
        if (begin < end) take(bytes_.substr(begin, end - begin));
    }

private:
    std::string_view bytes_;
};

// The input kept until it is written: its first bytes in memory, the rest in a temporary file
// that has no name (so nothing is left behind), which keeps the memory the same for an input
// of any size. Where no such file can be made or written, the rest stays in memory.
class Spool final : public Selection {
public:
    static constexpr std::size_t kInMemory = 1024 * 1024;

    void Append(std::string_view bytes) {
        if (fileBytes_ == 0 && tail_.empty() && head_.size() < kInMemory) {
            const std::size_t n = std::min(bytes.size(), kInMemory - head_.size());
            head_.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
        if (bytes.empty()) return;
        if (tail_.empty() && (file_ || Open())) {
            while (!bytes.empty()) {
                const ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;  // a full disk: the rest goes into memory
                fileBytes_ += static_cast<std::size_t>(n);
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        tail_.append(bytes);
    }

    std::size_t size() const override { return head_.size() + fileBytes_ + tail_.size(); }

    void Read(std::size_t begin, std::size_t end, const Take& take) const override {
        const std::size_t fileBegin = head_.size(), tailBegin = fileBegin + fileBytes_;
        if (begin < std::min(end, fileBegin)) {
            take(std::string_view(head_).substr(begin, std::min(end, fileBegin) - begin));
        }
        if (std::max(begin, fileBegin) < std::min(end, tailBegin)) {
            buffer_.resize(kPiece);
            for (std::size_t at = std::max(begin, fileBegin); at < std::min(end, tailBegin);) {
                const std::size_t want = std::min(kPiece, std::min(end, tailBegin) - at);
                const ssize_t n = ::pread(file_.get(), buffer_.data(), want,
                                          static_cast<off_t>(at - fileBegin));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    throw std::runtime_error(std::string("cannot read back the input: ") +
                                             (n < 0 ? std::strerror(errno) : "cut short"));
                }
                take(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
                at += static_cast<std::size_t>(n);
            }
        }
        if (std::max(begin, tailBegin) < end) {
            const std::size_t from = std::max(begin, tailBegin);
            take(std::string_view(tail_).substr(from - tailBegin, end - from));
        }
    }

private:
    bool Open() {
        if (failed_) return false;
        const char* folder = std::getenv("TMPDIR");
        const std::string dir = folder && *folder ? folder : "/tmp";
        file_.reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!file_) {
            // A file system without unnamed files: a named one, unlinked at once.
            std::string name = dir + "/.glyphveil-relink-XXXXXX";
            file_.reset(::mkostemp(name.data(), O_CLOEXEC));
            if (file_) ::unlink(name.c_str());
        }
        failed_ = !file_;
        return !failed_;
    }

    std::string head_;
    qbx::UniqueFd file_;
    std::size_t fileBytes_ = 0;
    bool failed_ = false;
    std::string tail_;
    mutable std::vector<char> buffer_;
};

bool ContinuesReference(unsigned char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '#' ||
           c == ';';
}

bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

// Where a piece of link text may end so that no character reference is cut: before an ASCII
// byte that no reference goes on with (a reference is "&", then letters, digits, "#" and ";"),
// or, in a piece without "&", before any character. 0 when there is no such place.
std::size_t SafeEnd(std::string_view piece) {
    if (piece.find('&') == std::string_view::npos) {
        std::size_t end = piece.size();
        while (end > 0 && !StartsCharacter(static_cast<unsigned char>(piece[end - 1]))) --end;
        return end > 0 ? end - 1 : 0;  // before the last character, which may go on
    }
    for (std::size_t end = piece.size(); end-- > 1;) {
        const unsigned char c = static_cast<unsigned char>(piece[end]);
        if (c < 0x80 && !ContinuesReference(c)) return end;
    }
    return 0;
}

// The first place in `piece` where text that went before it (`held`, which ended at no safe
// place) may end; npos when there is none in it.
std::size_t FirstSafeEnd(std::string_view held, std::string_view piece) {
    const bool reference = held.find('&') != std::string_view::npos;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(piece[i]);
        if (reference ? c < 0x80 && !ContinuesReference(c) : StartsCharacter(c)) return i;
    }
    return std::string_view::npos;
}

void WriteTextPiece(std::string_view utf8, LinkWriter& out) {
    if (utf8.find('&') == std::string_view::npos) {
        out.ReferencesOfUtf8(utf8);
    } else {
        out.References(qbx::text::DecodeCharacterReferences(*qbx::text::Utf8ToUtf16(utf8)));
    }
}

// The references of the characters of the text from `begin` to `end`, its own references
// decoded, written piece by piece: the pieces are cut where no character and no reference goes
// on, so decoding them one by one gives what decoding the whole text gives. Only a run of text
// with no such place in it is held whole.
void WriteText(const Selection& selection, std::size_t begin, std::size_t end, LinkWriter& out) {
    std::string held;  // the end of the pieces before, from the last safe place on
    std::size_t at = begin;
    selection.Read(begin, end, [&](std::string_view piece) {
        at += piece.size();
        const bool last = at == end;
        if (!held.empty()) {
            const std::size_t first = last ? piece.size() : FirstSafeEnd(held, piece);
            if (first == std::string_view::npos) {
                held += piece;
                return;
            }
            held += piece.substr(0, first);
            WriteTextPiece(held, out);
            held.clear();
            piece.remove_prefix(first);
        }
        const std::size_t cut = last ? piece.size() : SafeEnd(piece);
        WriteTextPiece(piece.substr(0, cut), out);
        held.assign(piece.substr(cut));
    });
}

std::size_t FinalLineBreakSize(const Selection& selection) {
    const std::size_t size = selection.size();
    const std::string last = selection.Copy(size - std::min<std::size_t>(size, 2), size);
    if (last.ends_with("\r\n")) return 2;
    return last.ends_with('\n') || last.ends_with('\r') ? 1 : 0;
}

// Writes the selection (well-formed UTF-8) with its first link, `anchor`, replaced by the encoded
// one. Everything is decided before the first byte is written: a RelinkRefusal leaves `out`
// untouched.
void Splice(const Selection& selection, const std::optional<AnchorBounds>& anchor,
            const RelinkOptions& options, LinkWriter& out) {
    // The address as given (for the text of a link that has none), and the URL the link gets:
    // built from --address as encode builds it, or the link's own href with only what must
    // not stand in it escaped.
    std::u16string address, url;
    if (options.address) {
        address = *options.address;
        url = BuildMailtoUrl(address, {});
    } else if (!anchor) {
        throw RelinkRefusal{"the selection holds no link and --address was not given"};
    } else if (!anchor->hasHref) {
        throw RelinkRefusal{"the first link has no href and --address was not given"};
    } else {
        const std::string value = selection.Copy(anchor->valueBegin, anchor->valueEnd);
        std::optional<std::u16string> target =
            qbx::anchor::AddressOfTarget(*qbx::text::Utf8ToUtf16(value));
        if (!target) throw RelinkRefusal{"the first link's href is not an e-mail address"};
        address = *std::move(target);
        url = MailtoUrlOfHref(address);
    }
    if (qbx::encoder::WithoutMailtoPrefix(address).empty()) {
        throw RelinkRefusal{"the address is empty after \"mailto:\""};
    }

    const std::size_t size = selection.size();
    std::size_t beforeEnd = 0, afterBegin = size;
    std::size_t textBegin = 0, textEnd = 0;  // the link text from the selection, when not empty
    std::optional<std::u16string> text;      // otherwise these characters
    if (anchor) {
        beforeEnd = anchor->open;
        afterBegin = anchor->KeepFrom(size);
        if (options.text) {
            text = *options.text;
        } else if (anchor->close != AnchorBounds::npos) {
            textBegin = anchor->tagEnd + 1;
            textEnd = anchor->close;
        } else {
            // A link never closed has no text of its own: its address is shown.
            text = DisplayedAddress(address);
        }
    } else if (options.text) {
        text = *options.text;
    } else {
        afterBegin = size - FinalLineBreakSize(selection);
        textEnd = afterBegin;
    }

    const Take raw = [&](std::string_view bytes) { out.Raw(bytes); };
    selection.Read(0, beforeEnd, raw);
    qbx::encoder::WriteLinkOpening(out, url);
    if (text) {
        out.References(*text);
    } else {
        WriteText(selection, textBegin, textEnd, out);
    }
    qbx::encoder::WriteLinkClosing(out);
    selection.Read(afterBegin, size, raw);
    out.Flush();
}


// Where the UTF-8 of `window` may be checked up to: its end, less a character that may go on
// in the next window.
std::size_t CheckableEnd(std::string_view window, std::size_t checkedFrom) {
    std::size_t end = window.size();
    for (int back = 0; back < 4 && end > checkedFrom; ++back) {
        const unsigned char c = static_cast<unsigned char>(window[end - 1]);
        if (c < 0x80) return end;
        if (c >= 0xC0) return end - 1;
        --end;
    }
    return end;
}

}  // namespace

// The input read to its end into a spool, checked as it comes: whether it is UTF-8, and where
// its first link stands.
struct RelinkInput::Read {
    Spool bytes;
    bool utf8 = true;
    std::optional<AnchorBounds> anchor;
};

namespace {

void ReadInto(RelinkInput::Read& read, int fd, const std::string& name) {
    constexpr std::size_t kBack = qbx::anchor::AnchorLocator::kLookBack;
    std::vector<char> buffer(kBack + kPiece);
    char* const fresh = buffer.data() + kBack;  // each read goes here, what came before it below
    qbx::anchor::AnchorLocator locator;
    std::size_t total = 0, kept = 0, checked = 0;  // kept: bytes of the last read before `fresh`
    for (;;) {
        const ssize_t n = ::read(fd, fresh, kPiece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw RelinkInputError("cannot read " + name + ": " + std::strerror(errno));
        const std::size_t got = static_cast<std::size_t>(n);
        const bool atEnd = got == 0;
        const std::string_view window(fresh - kept, kept + got);
        const std::size_t base = total - kept;
        read.bytes.Append(window.substr(kept));
        total += got;
        if (read.utf8) {
            const std::size_t end = atEnd ? window.size() : CheckableEnd(window, checked - base);
            read.utf8 = qbx::text::IsValidUtf8(window.substr(checked - base, end - (checked - base)));
            checked = base + end;
        }
        if (!locator.Decided()) locator.Feed(window, base, atEnd);
        if (atEnd) break;
        const std::size_t keep = std::min(kBack, window.size());
        std::memmove(fresh - keep, window.data() + window.size() - keep, keep);
        kept = keep;
    }
    read.anchor = locator.Result(total);
}

}  // namespace

void RelinkSelection(std::string_view selection, const RelinkOptions& options, LinkWriter& out) {
    if (!qbx::text::IsValidUtf8(selection)) throw RelinkRefusal{"the input is not valid UTF-8"};
    Splice(SelectionInMemory(selection), qbx::anchor::LocateAnchor(selection), options, out);
}

RelinkInput::RelinkInput(int fd, const std::string& name) : read_(std::make_unique<Read>()) {
    ReadInto(*read_, fd, name);
}

RelinkInput::~RelinkInput() = default;

void RelinkInput::Relink(const RelinkOptions& options, LinkWriter& out) const {
    if (!read_->utf8) throw RelinkRefusal{"the input is not valid UTF-8"};
    Splice(read_->bytes, read_->anchor, options, out);
}

void RelinkInput::HandBack(const std::function<void(std::string_view)>& take) const {
    read_->bytes.Read(0, read_->bytes.size(), take);
}

}  // namespace glyphveil
