// qz-gen-picture OUTFILE: writes the background picture as the 640 x 400 grey-ramp BMP that the
// show embeds as asset 134. Always the same bytes.
#include <cstdio>
#include <cstring>

#include "resources/output_file.h"
#include "resources/picture/picture_file.h"

namespace {

unsigned char gFile[kBackgroundFileBytes];

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s OUTFILE\n"
                    "Paints the show's 640 x 400 grey background picture and writes it as an 8-bit BMP.\n", argv[0]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE (--help for more)\n", argv[0]);
        return 2;
    }
    PaintPictureFile(gFile);
    return WriteOutputFile(argv[1], gFile, sizeof gFile) ? 0 : 1;
}
