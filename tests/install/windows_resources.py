"""What quorvanelt.exe says of itself, read back from the built file with pefile: the items the
program reads (untouched: their types, names, languages and sizes), the version resource (the
version the packages carry, the names, LICENSE's copyright holder and the MIT licence) and the
application manifest (the systems from Windows 7 to 11, no DPI awareness, no elevation).

Usage: /usr/bin/python3 windows_resources.py EXE VERSION LICENSE
Prints "ok:" or "FAILED:" for each check; exit status 1 when one failed, 2 when EXE is no PE file.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

import pefile  # Debian's python3-pefile

GERMAN = 0x0407  # LANG_GERMAN, SUBLANG_GERMAN: 1031
US_ENGLISH = 0x0409
UTF16_CODE_PAGE = 1200
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

# (type, name, language, size in bytes) of what the program reads and shows as its icon.
PROGRAM_ITEMS = [
    ("BIN", 134, GERMAN, 257_078),  # the picture
    ("BIN", 135, GERMAN, 18_674_674),  # the song
    (RT_GROUP_ICON, 141, GERMAN, 20),  # one icon in the group
    (RT_ICON, 1, GERMAN, 744),
]

SUPPORTED_SYSTEMS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}

failures = 0


def check(what, passed):
    global failures
    print(f"    {'ok' if passed else 'FAILED'}: {what}")
    failures += 0 if passed else 1


def resources(pe):
    """{(type, name, language): (offset, size)}, a type or name by number, or by text where named."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        kind_key = str(kind.name) if kind.name is not None else kind.id
        for name in kind.directory.entries:
            name_key = str(name.name) if name.name is not None else name.id
            for language in name.directory.entries:
                found[(kind_key, name_key, language.id)] = (language.data.struct.OffsetToData,
                                                             language.data.struct.Size)
    return found


def version_strings(pe):
    """The string table and the translations of the version resource."""
    tables, translations = {}, []
    for info in pe.FileInfo[0] if hasattr(pe, "FileInfo") else []:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                words = var.entry.get(b"Translation", "").split()
                translations += [(int(words[i], 16), int(words[i + 1], 16)) for i in range(0, len(words) - 1, 2)]
    return tables, translations


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    exe, version, licence = sys.argv[1:]
    try:
        pe = pefile.PE(exe)
    except pefile.PEFormatError as error:
        print(f"{exe}: {error}", file=sys.stderr)
        return 2
    found = resources(pe)

    for kind, name, language, size in PROGRAM_ITEMS:
        entry = found.get((kind, name, language))
        check(f"resource {kind}/{name} in language {language} holds {size} bytes (found: {entry and entry[1]})",
              entry is not None and entry[1] == size)
    others = [key for key in found if key[0] in ("BIN", RT_ICON, RT_GROUP_ICON)
              and key not in {(k, n, l) for k, n, l, _ in PROGRAM_ITEMS}]
    check(f"no other item, icon or icon group beside them {others or ''}", not others)

    numbers = tuple(int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    file_version = fixed and (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                              fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    product_version = fixed and (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                                 fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
    padded = (numbers + (0, 0, 0, 0))[:4]
    check(f"the version resource's numbers are {version} (file {file_version}, product {product_version})",
          file_version == padded and product_version == padded)
    check("it describes an application for Windows NT",
          fixed is not None and fixed.FileType == 1 and fixed.FileOS == 0x40004)  # VFT_APP, VOS_NT_WINDOWS32

    tables, translations = version_strings(pe)
    strings = tables.get(f"{US_ENGLISH:04X}{UTF16_CODE_PAGE:04X}", {})
    check(f"its strings are in US English, UTF-16, and say so in Translation (tables {list(tables)}, {translations})",
          bool(strings) and translations == [(US_ENGLISH, UTF16_CODE_PAGE)])
    with open(licence, encoding="utf-8") as text:
        holder = re.search(r"^Copyright \(c\) (.+)$", text.read(), re.M).group(1)
    expected = {
        "ProductName": "Quorvanelt Zedeve1",
        "OriginalFilename": "quorvanelt.exe",
        "FileVersion": version,
        "ProductVersion": version,
    }
    for key, value in expected.items():
        check(f"{key} is {value!r} ({strings.get(key)!r})", strings.get(key) == value)
    check(f"FileDescription is given ({strings.get('FileDescription')!r})", bool(strings.get("FileDescription")))
    copyright_text = strings.get("LegalCopyright", "")
    check(f"LegalCopyright names LICENSE's holder and the MIT licence ({copyright_text!r})",
          f"Copyright (c) {holder}" in copyright_text and "MIT" in copyright_text)

    manifests = [key for key in found if key[0] == RT_MANIFEST]
    check(f"one application manifest, as resource 1 ({manifests})", [key[1] for key in manifests] == [1])
    if manifests:
        offset, size = found[manifests[0]]
        root = ElementTree.fromstring(pe.get_data(offset, size))
        systems = {node.get("Id") for node in root.iterfind("compat:compatibility/compat:application/compat:supportedOS", NS)}
        check(f"it supports {', '.join(SUPPORTED_SYSTEMS.values())} and nothing else ({sorted(systems)})",
              systems == set(SUPPORTED_SYSTEMS))
        settings = "asm3:application/asm3:windowsSettings/"
        aware = root.findtext(settings + "ws2005:dpiAware", namespaces=NS)
        awareness = root.findtext(settings + "ws2016:dpiAwareness", namespaces=NS)
        check(f"it is not DPI aware (dpiAware {aware!r}, dpiAwareness {awareness!r})",
              aware == "false" and awareness in (None, "unaware"))
        level = root.find("asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel", NS)
        check(f"it asks for no elevation ({level is not None and level.attrib})",
              level is not None and level.get("level") == "asInvoker" and level.get("uiAccess", "false") == "false")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
