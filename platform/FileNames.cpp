#include "platform/FileNames.h"

namespace pairlume {

std::string FileNameOf(std::string_view Path)
{
    const std::size_t Slash = Path.rfind('/');
    return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::string LowerCaseExtension(std::string_view Path)
{
    const std::size_t Dot = Path.rfind('.');
    const std::size_t Slash = Path.rfind('/');
    if (Dot == std::string_view::npos || (Slash != std::string_view::npos && Dot < Slash))
        return {};
    std::string Ext(Path.substr(Dot));
    for (char& C : Ext)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Ext;
}

} // namespace pairlume
