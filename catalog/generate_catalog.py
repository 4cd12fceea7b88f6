#!/usr/bin/env python3
"""Generates the default message catalog from the catalog text listing.

Usage: generate_catalog.py <listing.md>

Reads the catalog's text lists (the "# " sections whose titles hold
"Catalog texts"), checks every id and group count, and writes:
  catalog/generated/CatalogTexts.cpp      the entry table compiled into the client
  catalog/tests/data/catalog.tsv     the same entries in a plain form that the
                                     tests read with a parser of their own
Rows are "- <id> "<text>"", "- <first> to <last>, each "<text>"" or
"- <id>: <words>" for the few entries whose text is left to us (see WORDED).
"""

import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
CPP_OUT = HERE / "generated" / "CatalogTexts.cpp"
TSV_OUT = HERE / "tests" / "data" / "catalog.tsv"

# Entries that the listing describes instead of quoting. The maker's web site
# is not given, so one host serves every address; the quoted path of a row is
# appended to it. HTTPS, since the update check's page leads to downloads.
SITE = "https://www.dornast.com"
WORDED = {
    8000087: lambda quoted: SITE + quoted[0],
    8000094: lambda quoted: "Copyright \u00a9 Dornast. All rights reserved.",
    8007003: lambda quoted: SITE + quoted[0],
    8007004: lambda quoted: SITE + "/",
}

SECTION_TITLE = re.compile(r"^# (.*)$")
HEADING_COUNT = re.compile(r"\((\d+) entr(?:y|ies)\)")
ROW_QUOTED = re.compile(r'^- (\d+) "(.*)"$')
ROW_RUN = re.compile(r'^- (\d+) to (\d+), each "(.*)"$')
ROW_WORDED = re.compile(r"^- (\d+): (.*)$")
TOTAL = re.compile(r"The catalog holds ([\d,]+) entries")


class ListingError(Exception):
    pass


def unescape(text):
    """The listing writes a line feed as \\n and a tab as \\t; it has no other backslash."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            nxt = text[i + 1:i + 2]
            if nxt == "n":
                out.append("\n")
            elif nxt == "t":
                out.append("\t")
            else:
                raise ListingError("unknown escape \\%s in %r" % (nxt, text))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse(lines):
    entries = []          # (id, text) in listing order
    total = None
    in_texts = False      # inside a "Catalog texts" section
    in_data = False       # inside its data model
    group = None          # [heading, expected count, rows seen]
    groups = []

    def close_group():
        if group is not None:
            groups.append(group)

    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\n")
        m = TOTAL.search(line)
        if m and total is None:
            total = int(m.group(1).replace(",", ""))
        m = SECTION_TITLE.match(line)
        if m:
            close_group()
            group = None
            in_texts = "Catalog texts" in m.group(1)
            in_data = False
            continue
        if not in_texts:
            continue
        if line.startswith("**"):
            close_group()
            group = None
            in_data = line == "**Data model**"
            continue
        if not in_data or not line.strip():
            continue
        if not line.startswith("- "):
            m = HEADING_COUNT.search(line)
            if m:
                close_group()
                group = [line.split(":")[0], int(m.group(1)), 0]
            continue
        if group is None:
            raise ListingError("line %d: row outside a counted group" % number)
        m = ROW_RUN.match(line)
        if m:
            first, last = int(m.group(1)), int(m.group(2))
            if last < first:
                raise ListingError("line %d: empty run" % number)
            text = unescape(m.group(3))
            for ident in range(first, last + 1):
                entries.append((ident, text))
            group[2] += last - first + 1
            continue
        m = ROW_QUOTED.match(line)
        if m:
            entries.append((int(m.group(1)), unescape(m.group(2))))
            group[2] += 1
            continue
        m = ROW_WORDED.match(line)
        if m:
            ident = int(m.group(1))
            if ident not in WORDED:
                raise ListingError("line %d: no wording for id %d" % (number, ident))
            quoted = re.findall(r'"([^"]*)"', m.group(2))
            entries.append((ident, WORDED[ident](quoted)))
            group[2] += 1
            continue
        raise ListingError("line %d: unrecognised row: %s" % (number, line))
    close_group()

    for heading, expected, seen in groups:
        if expected != seen:
            raise ListingError("%s: %d entries announced, %d listed" % (heading, expected, seen))
    ids = [ident for ident, _ in entries]
    for before, after in zip(ids, ids[1:]):
        if after <= before:
            raise ListingError("id %d follows %d: ids must ascend" % (after, before))
    missing = set(WORDED) - set(ids)
    if missing:
        raise ListingError("worded ids not in the listing: %s" % sorted(missing))
    if total is None or total != len(entries):
        raise ListingError("%d entries listed, %s announced" % (len(entries), total))
    for ident, _ in entries:
        if not -2**31 <= ident < 2**31:
            raise ListingError("id %d is not a 32-bit signed number" % ident)
    return entries


def c_literal(text):
    out = ['"']
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            raise ListingError("control character U+%04X in %r" % (ord(c), text))
        else:
            out.append(c)   # written as UTF-8 in the source file
    out.append('"')
    return "".join(out)


def tsv_field(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def write_cpp(entries):
    rows = "".join("    {%d, %s},\n" % (ident, c_literal(text)) for ident, text in entries)
    CPP_OUT.write_text(
        "// generated, do not edit: made by catalog/generate_catalog.py.\n"
        "// The default texts of the message catalog, in ascending id order, as UTF-8.\n"
        "#include \"catalog/CatalogTexts.h\"\n"
        "\n"
        "namespace {\n"
        "\n"
        "constexpr CdnCatalogEntry kCatalogEntries[] = {\n"
        + rows +
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const CdnCatalogEntry> CatalogEntries() { return kCatalogEntries; }\n",
        encoding="utf-8")


def write_tsv(entries):
    body = "".join("%d\t%s\n" % (ident, tsv_field(text)) for ident, text in entries)
    TSV_OUT.parent.mkdir(parents=True, exist_ok=True)
    TSV_OUT.write_text(
        "# generated, do not edit: made by catalog/generate_catalog.py.\n"
        "# id<TAB>text, with \\n, \\t and \\\\ for line feed, tab and backslash.\n"
        + body,
        encoding="utf-8")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: %s <listing.md>\n" % argv[0])
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            entries = parse(f.readlines())
    except (OSError, ListingError) as e:
        sys.stderr.write("generate_catalog: %s\n" % e)
        return 1
    write_cpp(entries)
    write_tsv(entries)
    print("generate_catalog: %d entries" % len(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
