#!/usr/bin/env python3
"""Generates the default message catalog from the catalog text listing.

Usage: generate_catalog.py <listing.md>

Reads the catalog's text lists (the "# " sections whose titles hold
"Catalog texts"), checks every id and group count, and writes:
  catalog/generated/CatalogTexts.cpp      the entry table compiled into the client
  catalog/generated/CatalogIds.h          named constants of the ids that the
                                          client reads by a fixed id (see NAMES)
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
IDS_OUT = HERE / "generated" / "CatalogIds.h"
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

# The names of the entries that code reads by a fixed id, each saying what
# the entry is. To read another entry by its id, give it a name here and
# regenerate; every name must be a listed id and used once.
NAMES = {
    1000000: "kMsgMinIntFormat",
    1000001: "kMsgAboveFormat",
    1000003: "kMsgBelowFormat",
    1000004: "kMsgIntRangeFormat",
    1000005: "kMsgRangeFormat",
    1000007: "kMsgLoadFailedReverting",
    1000008: "kMsgLoadFailedHotspotFile",
    1000011: "kMsgFileReadOnly",
    1000012: "kMsgLaterVersionCompatible",
    1000013: "kMsgLaterVersionUnreadable",
    1000014: "kMsgEqualizationNotLoaded",
    1000015: "kMsgLoseChangesQuestion",
    1000017: "kMsgReservedKeywordFormat",
    2000000: "kMsgPrefBorderLabel",
    2000001: "kMsgPrefBlendingFactorLabel",
    2000002: "kMsgPrefEqualizationLabel",
    2000003: "kMsgPrefGridStepLabel",
    2000004: "kMsgPrefSizeSmall",
    2000005: "kMsgPrefSizeNormal",
    2000006: "kMsgPrefSizeLarge",
    2000007: "kMsgPrefJpegQualityLabel",
    2000008: "kMsgPrefJpegSmoothingLabel",
    2000009: "kMsgPrefPngCompressionLabel",
    2000022: "kMsgPrefNoteArtist",
    2000023: "kMsgPrefNoteAuthor",
    2000024: "kMsgPrefNoteCopyright",
    2000025: "kMsgPrefNoteCreationDate",
    2000026: "kMsgPrefNoteDescription",
    2000027: "kMsgPrefNoteFullName",
    2000028: "kMsgPrefNoteSoftware",
    2000029: "kMsgPrefNoteUrlLink",
    2000030: "kMsgPrefLevelLow",
    2000031: "kMsgPrefLevelNormal",
    2000032: "kMsgPrefLevelHigh",
    2000033: "kMsgPrefLevelHighest",
    2000034: "kMsgPrefProjectionFlat",
    2000035: "kMsgPrefProjectionCylinder",
    2000036: "kMsgPrefProjectionSphere",
    2000037: "kMsgPrefArtifactRemovalBlendingLabel",
    2000038: "kMsgPrefDefaultFocalLabel",
    2000039: "kMsgPrefInterpolationBilinear",
    2000040: "kMsgPrefInterpolationNearest",
    2000041: "kMsgPrefInterpolationBicubic",
    2000042: "kMsgPrefInterpolationMitchell",
    2000043: "kMsgPrefInterpolationLanczos3",
    2000044: "kMsgPrefInterpolationLanczos4",
    2000045: "kMsgPrefInterpolationLanczos5",
    2000046: "kMsgPrefPreviewSnapshot",
    2000047: "kMsgPrefPreviewCylindrical",
    2000048: "kMsgPrefPreviewSpherical",
    2000050: "kMsgPrefPreviewCubical",
    2000053: "kMsgPrefKeyFrameGapLabel",
    2000054: "kMsgPrefBlendingSmart",
    2000055: "kMsgPrefBlendingExternal",
    2000056: "kMsgPrefBlendingMorph",
    2000057: "kMsgPrefBlendingLinear",
    2000058: "kMsgPrefAutoStitchCoefLabel",
    4000006: "kMsgActionAddImage",
    4000007: "kMsgActionDeleteImage",
    4000008: "kMsgActionAddCameraDevice",
    4000009: "kMsgActionDeleteCameraDevice",
    4000010: "kMsgActionCameraSettings",
    4000011: "kMsgActionFilmbackSettings",
    4000012: "kMsgActionDeviceFocalSettings",
    4000013: "kMsgActionDeviceDistortionSettings",
    4000014: "kMsgActionOverlaySettings",
    4000022: "kMsgActionDevicePrincipalPoint",
    8000091: "kMsgCameraDeviceName",
    8000112: "kMsgWorldSpaceToolHelp",
    8000124: "kMsgPrimitiveCreationToolHelp",
    8000153: "kMsgPlaceMarkerToolHelp",
    8000157: "kMsgRulerToolHelp",
    8000158: "kMsgReferenceDistanceToolHelp",
    8001075: "kMsgStartHint",
    8003501: "kMsgDeleteConstraintPointQuestion",
    8003503: "kMsgSelectOnlyOneLocator",
    8003504: "kMsgImageChangedReloadQuestion",
    8007035: "kMsgPlanarConstraintName",
    8007038: "kMsgSurveyPointName",
    8100003: "kMsgImageLoadFailed",
    15000000: "kMsgLocatorName",
    15000003: "kMsgMeshName",
    15000004: "kMsgPlaneName",
    15000005: "kMsgCubeName",
    15000012: "kMsgDistanceRulerName",
    15000014: "kMsgAngleRulerName",
    15000015: "kMsgWorldSpaceName",
    15000016: "kMsgCameraName",
    15100100: "kMsgHideEntry",
    15100101: "kMsgShowEntry",
    15100102: "kMsgShowOnlySelectedEntry",
    15200101: "kMsgPreparingTextureExtraction",
    15200103: "kMsgExtractingTextures",
    15200106: "kMsgTextureMaterial",
    15200107: "kMsgReextractingTexture",
    15200108: "kMsgNoObjectsOrFacesSelected",
    16000000: "kMsgEdgeLengthLabel",
    16000101: "kMsgCalibrationNotOptimalQuestion",
    16000102: "kMsgCalibrationConstraintsUnused",
}
IDENTIFIER = re.compile(r"^kMsg[A-Z][A-Za-z0-9]*$")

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
    unnamed = set(NAMES) - set(ids)
    if unnamed:
        raise ListingError("named ids not in the listing: %s" % sorted(unnamed))
    return entries


def check_names():
    seen = set()
    for ident, name in NAMES.items():
        if not IDENTIFIER.match(name):
            raise ListingError("id %d: %r is not a kMsg name" % (ident, name))
        if name in seen:
            raise ListingError("name %s given twice" % name)
        seen.add(name)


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
        "namespace zp {\n"
        "inline namespace catalog {\n"
        "\n"
        "namespace {\n"
        "\n"
        "constexpr CdnCatalogEntry kCatalogEntries[] = {\n"
        + rows +
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const CdnCatalogEntry> CatalogEntries() { return kCatalogEntries; }\n"
        "\n"
        "}  // namespace catalog\n"
        "}  // namespace zp\n",
        encoding="utf-8")


def comment_text(text):
    """The text on one comment line: line feeds and tabs as \\n and \\t, cut at 70 characters."""
    one = text.replace("\n", "\\n").replace("\t", "\\t")
    return one if len(one) <= 70 else one[:67] + "..."


def write_ids(entries):
    texts = dict(entries)
    rows = "".join("// %s\ninline constexpr std::int32_t %s = %d;\n" % (comment_text(texts[ident]), NAMES[ident], ident)
                   for ident in sorted(NAMES))
    IDS_OUT.write_text(
        "// generated, do not edit: made by catalog/generate_catalog.py.\n"
        "// The ids of the catalog entries that the client reads by a fixed id, by\n"
        "// name, each above its entry's text.\n"
        "#pragma once\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "namespace zp {\n"
        "inline namespace catalog {\n"
        "\n"
        + rows +
        "\n"
        "}  // namespace catalog\n"
        "}  // namespace zp\n",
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
        check_names()
        with open(argv[1], encoding="utf-8") as f:
            entries = parse(f.readlines())
    except (OSError, ListingError) as e:
        sys.stderr.write("generate_catalog: %s\n" % e)
        return 1
    write_cpp(entries)
    write_ids(entries)
    write_tsv(entries)
    print("generate_catalog: %d entries" % len(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
