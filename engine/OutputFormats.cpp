/*
 * Answers questions about the output file types from one table and writes finished bytes to disk.
 * A file name leads to a format through its extension, and a format leads to its row and its
 * dialog patterns.
 */
#include "engine/OutputFormats.h"

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"

namespace pairlume {

namespace {

// The row order matters: the first row is also the fallback of OutputFormatInfo. An unused
// extension slot stays empty and is skipped by the loops.
const TOutputFormatInfo Formats[] = {
    {TOutputFormat::Jpeg, {".jpg", ".jpeg"}, TMsg::JpegFiles},
    {TOutputFormat::Mpo, {".mpo", {}}, TMsg::MpoStereoPhotos},
};

} // namespace

std::span<const TOutputFormatInfo> OutputFormats()
{
    return Formats;
}

const TOutputFormatInfo& OutputFormatInfo(TOutputFormat Format)
{
    for (const TOutputFormatInfo& F : Formats)
        if (F.Format == Format)
            return F;
    // A value without a row gets the JPEG row, so the returned reference is valid for any
    // argument.
    return Formats[0];
}

std::optional<TOutputFormat> OutputFormatOf(std::string_view FileName)
{
    const std::string Ext = LowerCaseExtension(FileNameOf(FileName));
    if (Ext.empty())
        return std::nullopt;
    for (const TOutputFormatInfo& F : Formats)
        for (const std::string_view E : F.Extensions)
            if (!E.empty() && E == Ext)
                return F.Format;
    return std::nullopt;
}

TOutputFormat ChosenOutputFormat(std::string_view FileName, TOutputFormat Shown)
{
    // With Jpeg shown, "a.MPO" gives Mpo, while "a.png" or "a" gives Jpeg.
    return OutputFormatOf(FileName).value_or(Shown);
}

std::vector<std::string> OutputPatterns(TOutputFormat Format)
{
    std::vector<std::string> Patterns;
    for (const std::string_view E : OutputFormatInfo(Format).Extensions)
        if (!E.empty())
            Patterns.push_back(std::string("*").append(E));
    return Patterns;
}

void SaveOutput(const std::string& FileName, const std::vector<std::uint8_t>& Bytes)
{
    if (!WriteFileAtomic(FileName, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size())))
        throw CannotCreateError(FileName, errno);
}

} // namespace pairlume
