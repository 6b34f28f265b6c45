#!/usr/bin/python3
"""Builds a site of real pages for the protect benchmarks and prints its make-up.

    bench/make_site.py FOLDER MEGABYTES [SOURCE...]

The pages are the HTML documentation that Debian's packages installed (SOURCE folders, by
default /usr/share/doc), copied again and again (r1/, r2/, ... each the documentation's own tree)
until the site holds MEGABYTES, so the mix of page sizes stays the real one. Each copy also gets
one page of several MB made by joining the largest real pages end to end (what one real large
page, such as Node's all.html, looks like), because the documentation has too few of them.
Real pages seldom carry mailto links; in a share of the pages (chosen by a hash of the page's
path, so the same pages every time) a contact line with a mailto link is put before "</body>"
(or at the end), as sites put one in their footer.
"""
import hashlib
import os
import sys

MAILTO_SHARE = 0.30  # of the pages that have none of their own
JOINED = 6  # the largest real pages joined into each copy's large page


def pages_below(folders):
    pages = []
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if name.lower().endswith((".html", ".htm")):
                    path = os.path.join(root, name)
                    if os.path.isfile(path) and not os.path.islink(path):
                        pages.append((os.path.relpath(path, "/"), path))
    return pages


def with_contact(page, n):
    line = ('<p class="contact">Questions? Write to <a href="mailto:docs-%d@example.org">'
            'docs-%d@example.org</a></p>\n' % (n, n)).encode()
    at = page.lower().rfind(b"</body>")
    return page[:at] + line + page[at:] if at >= 0 else page + line


def chosen(relative):
    digest = hashlib.sha1(relative.encode()).digest()
    return digest[0] < 256 * MAILTO_SHARE


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, megabytes = sys.argv[1], float(sys.argv[2])
    sources = sys.argv[3:] or ["/usr/share/doc"]
    pages = []
    for relative, path in pages_below(sources):
        with open(path, "rb") as f:
            pages.append((relative, f.read()))
    if not pages:
        sys.exit("no HTML pages below " + " ".join(sources))
    largest = sorted(pages, key=lambda p: len(p[1]), reverse=True)
    # The joined page leaves out the very largest, which is in the copy anyway.
    joined = b"".join(p[1] for p in largest[1:1 + JOINED])
    target = int(megabytes * 1000 * 1000)
    total = 0
    sizes = []
    own_mailto = added_mailto = 0
    copy = 0
    while total < target:
        copy += 1
        for relative, page in [("joined/large.html", joined)] + pages:
            if total >= target:
                break
            if b"mailto:" in page.lower():
                own_mailto += 1
            elif chosen("%d/%s" % (copy, relative)):
                page = with_contact(page, len(sizes))
                added_mailto += 1
            path = os.path.join(folder, "r%d" % copy, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(page)
            total += len(page)
            sizes.append(len(page))

    def count(low, high):
        return sum(1 for s in sizes if low <= s < high)

    sizes.sort()
    print("site:      %s: %.1f MB in %d pages (%d copies of %d real pages from %s, and one"
          " joined page of %.1f MB a copy)" % (folder, total / 1e6, len(sizes), copy, len(pages),
                                              " ".join(sources), len(joined) / 1e6))
    print("sizes:     median %.1f KB, largest %.1f MB; < 10 KB: %d, 10-100 KB: %d,"
          " 100 KB-1 MB: %d, >= 1 MB: %d (%.0f%% of the bytes)"
          % (sizes[len(sizes) // 2] / 1e3, sizes[-1] / 1e6, count(0, 10**4),
             count(10**4, 10**5), count(10**5, 10**6), count(10**6, 1 << 62),
             100.0 * sum(s for s in sizes if s >= 10**6) / total))
    print("mailto:    %d pages with links of their own, %d with a contact link added (%.0f%% of"
          " the others), %d without" % (own_mailto, added_mailto, 100 * MAILTO_SHARE,
                                        len(sizes) - own_mailto - added_mailto))


if __name__ == "__main__":
    main()
