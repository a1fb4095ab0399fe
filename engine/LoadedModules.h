#pragma once

// The parts of the program that need a large library live in modules loaded
// on their first use: the alignment (OpenCV) and the HEIC decoder (libheif
// and its codecs). A command that meets neither starts without loading
// them, which is most of a short command's start-up time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/HeicFile.h"
#include "engine/StereoAlignment.h"

#define PAIRLUME_MODULE_ENTRY __attribute__((visibility("default")))

namespace pairlume {

struct TAlignModule {
    TStereoAlignment (*Measure)(const TBitmap& Left, const TBitmap& Right, double MaxCornerUncertainty);
    std::unique_ptr<TBitmap> (*View)(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                                     bool RightSide, int TargetHeight);
    TAlignedSize (*Size)(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                         int TargetHeight);
};

struct THeifModule {
    void (*DecodePicture)(const std::uint8_t* Bytes, std::size_t Size, THeicPicture Which, TBitmap& Bitmap,
                          TPictureMetadata* Metadata, std::int64_t MaxPixels);
    void (*DecodePair)(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Left, TBitmap& Right,
                       TPictureMetadata* LeftMetadata, TPictureMetadata* RightMetadata, std::int64_t MaxPixels);
    std::vector<TStatedPicture> (*StatedPictures)(const std::uint8_t* Bytes, std::size_t Size, bool Pair);
};

// Each loads its module once (from the program's module folder, see
// LoadModule) and throws an Exception naming the module's file when it
// cannot.
const TAlignModule& AlignModule();
const THeifModule& HeifModule();

// Opens the module file Name (e.g. "duplora-align.so") from the folder of the
// engine's library (the build folder's lib/pairlume while built,
// /usr/lib/pairlume once installed) and returns its entry Entry, or throws an
// EMissingPart (ModuleCannotLoad, with the loader's reason, or ModuleMismatch)
// naming the module. A module from another build (its
// pairlume_module_build, engine/ModuleBuild.cpp, is not ThisBuild()) is
// refused before anything of it is used: the structures it hands over may
// differ.
void* LoadModule(const char* Name, const char* Entry);

// The build the engine comes from: the program's version and a hash of the
// headers the modules share with it (cmake/BuildId.cmake).
const char* ThisBuild();

} // namespace pairlume
