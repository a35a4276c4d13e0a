// The contact sheet: a frame every 5 s of the show, scaled down, in a labelled grid.
#pragma once

#include "capture/png_file.h"

#include <map>

// Whether frame n at the given rate is one of the sheet's (t = 0, 5, ..., 90 s).
bool onSheet(long long frame, int fps);
long long lastSheetFrame(int fps);

class ContactSheet {
public:
    ContactSheet(int frameWidth, int frameHeight);

    void addFrame(long long frame, int fps, const BgrPicture& picture);
    bool empty() const { return tiles.empty(); }
    // The grid, with a cell for every tile of the show whether it was reached or not.
    BgrPicture compose() const;

private:
    int tileWidth;
    int tileHeight;
    std::map<int, BgrPicture> tiles;  // by seconds
};
