#pragma once
// The about box and the maker's web page, which need the window system.
#include <string>

#include "engine/VersionStrings.h"

namespace pairlume {

// The about box's text for the given version strings: the product name and
// version (after any comments), the rights notice and the web page address,
// one line each.
std::string AboutText(const TVersionStrings& Rec);

// Shows the version information of the running program in a modal message
// box owned by the main window.
void ShowAboutBox();

// Asks the desktop to open the maker's web page; a failure goes unreported.
void OpenWebSite();

// The maker's web page address, as the about box shows it and OpenWebSite
// opens it.
const char* WebSiteUrl();

} // namespace pairlume
