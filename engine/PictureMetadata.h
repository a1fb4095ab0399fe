// engine/PictureMetadata.h
#pragma once
// What a picture file says about the photo besides its pixels, kept with the
// source so a saved picture can carry it on.
#include <string>

namespace pairlume {

struct TPictureMetadata {
    // The Exif block as a TIFF structure (starting "II*\0" or "MM\0*"),
    // without the "Exif\0\0" prefix of a JPEG APP1 segment; empty when none.
    std::string Exif;
    // The whole ICC profile; empty when none.
    std::string Icc;
};

} // namespace pairlume
