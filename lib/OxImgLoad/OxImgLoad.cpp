#include "lib/OxImgLoad/OxImgLoad.h"

#include "platform/Exception.h"
#include "platform/JPEGImage.h"

namespace pairlume {

namespace {

// From the last "." after the last folder separator to the end; empty when
// the name part has no ".". Only ASCII letters are lower-cased, so the bytes
// of multi-byte characters pass unchanged.
std::string LowerCaseExtension(const std::string& FileName)
{
    const std::size_t Dot = FileName.rfind('.');
    const std::size_t Slash = FileName.rfind('/');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return {};
    std::string Ext = FileName.substr(Dot);
    for (char& C : Ext)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Ext;
}

} // namespace

void LoadImageFile(const std::string& FileName, TBitmap& Bitmap)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext == ".bmp") {
        Bitmap.LoadFromFile(FileName);
        return;
    }
    if (Ext == ".jpg" || Ext == ".jpeg") {
        TJPEGImage Jpeg;
        Jpeg.LoadFromFile(FileName);
        Jpeg.DecodeTo(Bitmap);
        return;
    }
    throw Exception("この拡張子のファイルは読み込めません。\r\n" + FileName);
}

} // namespace pairlume
