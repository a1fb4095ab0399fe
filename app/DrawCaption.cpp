/*
 * Defines the caption call as a no-op that leaves the canvas untouched.
 */
#include "app/DrawCaption.h"

namespace pairlume {

void DrawCaption(TCanvas&, int, int, const std::string&, const std::string&, int) {}

} // namespace pairlume
