// One image of the library per save: made, filled, encoded in memory, deleted; the file is then
// written here, so that a failure keeps the system's reason.

#include "capture/png_file.h"

#include <IL/il.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The PNG's bytes. The buffer has room for the pixels stored uncompressed with every row's
// filter byte and the format's framing, more than the library ever needs.
bool encodePng(const BgrPicture& picture, std::vector<std::uint8_t>* png) {
    png->resize(picture.pixels.size() + picture.pixels.size() / 64 + static_cast<std::size_t>(picture.height) + 65536);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ILuint size = 0;
    if (ilTexImage(static_cast<ILuint>(picture.width), static_cast<ILuint>(picture.height), 1, 3, IL_BGR,
                   IL_UNSIGNED_BYTE, const_cast<std::uint8_t*>(picture.pixels.data())) == IL_TRUE) {
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        size = ilSaveL(IL_PNG, png->data(), static_cast<ILuint>(png->size()));
    }
    ilDeleteImages(1, &image);
    png->resize(size);
    return size > 0;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size() && failure == 0) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) failure = errno;
        if (written > 0) done += static_cast<std::size_t>(written);
    }
    if (close(descriptor) != 0 && failure == 0) failure = errno;
    if (failure != 0) *reason = std::strerror(failure);
    return failure == 0;
}

}  // namespace

bool savePng(const BgrPicture& picture, const std::string& path, std::string* reason) {
    std::vector<std::uint8_t> png;
    if (!encodePng(picture, &png)) {
        *reason = "the image library could not encode it as PNG";
        return false;
    }
    return writeFile(path, png, reason);
}
