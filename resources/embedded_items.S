// The generated picture, song and icon, linked into ELF executables as read-only data. The build
// names the files through QZ_PICTURE_FILE, QZ_SONG_FILE and QZ_ICON_FILE; embedded_table.cpp
// lists the items for FindResourceA and friends. Each item's size in bytes is stored beside it
// as name##Size.

#define BEGIN_ITEM(name)                   \
    .section .rodata.name, "a", @progbits; \
    .balign 16;                            \
    .globl name;                           \
    .type name, @object;                   \
name:

#define END_ITEM(name)                     \
.L##name##End:                             \
    .size name, .L##name##End - name;      \
    .balign 4;                             \
    .globl name##Size;                     \
    .type name##Size, @object;             \
name##Size:                                \
    .long .L##name##End - name;            \
    .size name##Size, 4

BEGIN_ITEM(EmbeddedPicture)
    .incbin QZ_PICTURE_FILE
END_ITEM(EmbeddedPicture)

BEGIN_ITEM(EmbeddedSong)
    .incbin QZ_SONG_FILE
END_ITEM(EmbeddedSong)

// The icon as a Windows resource compiler stores it: the image, that is everything after the
// file's 6-byte directory and its one 16-byte entry, as icon 1; and the group directory, which
// repeats the file's directory and the entry's first 12 bytes and then names the image by its id.
BEGIN_ITEM(EmbeddedIconImage)
    .incbin QZ_ICON_FILE, 22
END_ITEM(EmbeddedIconImage)

BEGIN_ITEM(EmbeddedIconGroup)
    .incbin QZ_ICON_FILE, 0, 18
    .short 1
END_ITEM(EmbeddedIconGroup)

    .section .note.GNU-stack, "", @progbits
