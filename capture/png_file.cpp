// One image of the library per save: made, filled, written, deleted.

#include "capture/png_file.h"

#include <IL/il.h>

bool savePng(const BgrPicture& picture, const std::string& path) {
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool saved = ilTexImage(static_cast<ILuint>(picture.width), static_cast<ILuint>(picture.height), 1, 3, IL_BGR,
                            IL_UNSIGNED_BYTE, const_cast<std::uint8_t*>(picture.pixels.data())) == IL_TRUE;
    if (saved) {
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilEnable(IL_FILE_OVERWRITE);
        saved = ilSave(IL_PNG, path.c_str()) == IL_TRUE;
    }
    ilDeleteImages(1, &image);
    return saved;
}
