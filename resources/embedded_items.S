// The generated picture, song and icon, linked in as read-only data: into ELF executables, and
// into the WebAssembly module. The build names the files through QZ_PICTURE_FILE, QZ_SONG_FILE
// and QZ_ICON_FILE; embedded_table.cpp lists the items for FindResourceA and friends. Each item's
// size in bytes is stored beside it as name##Size. The web build (QZ_ITEMS_FROM_THE_PAGE) links
// in the icon alone: the page makes the picture and the song.

// Where an item goes, in each assembler's syntax: the one thing the two formats write apart.
#if defined(__wasm__)
#define ITEM_SECTION(name) .section .rodata.name, "", @
#else
#define ITEM_SECTION(name) .section .rodata.name, "a", @progbits
#endif

#define BEGIN_ITEM(name)     \
    ITEM_SECTION(name);      \
    .p2align 4;              \
    .globl name;             \
    .type name, @object;     \
name:

#define END_ITEM(name)                     \
.L##name##End:                             \
    .size name, .L##name##End - name;      \
    ITEM_SECTION(name##Size);              \
    .p2align 2;                            \
    .globl name##Size;                     \
    .type name##Size, @object;             \
name##Size:                                \
    .4byte .L##name##End - name;           \
    .size name##Size, 4

#ifndef QZ_ITEMS_FROM_THE_PAGE
BEGIN_ITEM(EmbeddedPicture)
    .incbin QZ_PICTURE_FILE
END_ITEM(EmbeddedPicture)

BEGIN_ITEM(EmbeddedSong)
    .incbin QZ_SONG_FILE
END_ITEM(EmbeddedSong)
#endif

// The icon as a Windows resource compiler stores it: the image, that is everything after the
// file's 6-byte directory and its one 16-byte entry, as icon 1; and the group directory, which
// repeats the file's directory and the entry's first 12 bytes and then names the image by its id.
BEGIN_ITEM(EmbeddedIconImage)
    .incbin QZ_ICON_FILE, 22
END_ITEM(EmbeddedIconImage)

BEGIN_ITEM(EmbeddedIconGroup)
    .incbin QZ_ICON_FILE, 0, 18
    .2byte 1
END_ITEM(EmbeddedIconGroup)

#if !defined(__wasm__)
    .section .note.GNU-stack, "", @progbits
#endif
