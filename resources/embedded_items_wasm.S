// The generated icon, linked into the WebAssembly module as read-only data: the same items, names
// and sizes as embedded_items.S gives ELF executables, in the assembler syntax of wasm objects.
// The build names the file through QZ_ICON_FILE; embedded_table.cpp lists the items for
// FindResourceA and friends. The picture and the song are not linked in: the page makes them.

#define BEGIN_ITEM(name)             \
    .section .rodata.name, "", @;    \
    .p2align 4;                      \
    .globl name;                     \
    .type name, @object;             \
name:

#define END_ITEM(name)                           \
.L##name##End:                                   \
    .size name, .L##name##End - name;            \
    .section .rodata.name##Size, "", @;          \
    .p2align 2;                                  \
    .globl name##Size;                           \
    .type name##Size, @object;                   \
name##Size:                                      \
    .int32 .L##name##End - name;                 \
    .size name##Size, 4

// The icon as a Windows resource compiler stores it (see embedded_items.S).
BEGIN_ITEM(EmbeddedIconImage)
    .incbin QZ_ICON_FILE, 22
END_ITEM(EmbeddedIconImage)

BEGIN_ITEM(EmbeddedIconGroup)
    .incbin QZ_ICON_FILE, 0, 18
    .int16 1
END_ITEM(EmbeddedIconGroup)
