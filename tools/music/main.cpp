// vortiq-music OUT.ogg: renders the show's soundtrack into OUT.ogg.
#include <cstdio>

#include "tools/music/music.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vortiq-music OUT.ogg\n");
        return 2;
    }
    if (!music::writeOggVorbis(argv[1], music::renderShow())) {
        std::fprintf(stderr, "vortiq-music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
