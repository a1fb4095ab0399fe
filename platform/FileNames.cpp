/*
 * Takes paths apart purely as text, without touching the file system; the functions share no
 * state.
 */
#include "platform/FileNames.h"

#include <cstdlib>

namespace pairlume {

std::string FileNameOf(std::string_view Path)
{
    const std::size_t Slash = Path.rfind('/');
    // A path ending in a slash gives an empty name.
    return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::string LowerCaseExtension(std::string_view Path)
{
    const std::size_t Dot = Path.rfind('.');
    const std::size_t Slash = Path.rfind('/');
    // A dot in a folder name doesn't count: "/a.b/c" has Dot 2 and Slash 4.
    if (Dot == std::string_view::npos || (Slash != std::string_view::npos && Dot < Slash))
        return {};
    std::string Ext(Path.substr(Dot));
    for (char& C : Ext)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Ext;
}

std::string ShownPath(std::string_view Path)
{
    const char* Home = std::getenv("HOME");
    const std::string_view Folder = Home ? Home : "";
    // "/" as the home folder would turn every path into "~/...".
    if (Folder.size() > 1 && Path.size() > Folder.size() && Path.substr(0, Folder.size()) == Folder &&
        Path[Folder.size()] == '/')
        return "~" + std::string(Path.substr(Folder.size()));
    // With HOME "/home/u", both "/home/u" itself and "/home/u2/x" come here unchanged.
    return std::string(Path);
}

} // namespace pairlume
