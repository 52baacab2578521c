// The window's Japanese proportional Gothic face.
#pragma once

#include <pango/pango.h>

#include <string>

namespace TarvexGtk {

// The installed family to use for a wanted face: the wanted face itself when
// installed, else the first installed of the usual Japanese proportional
// Gothic faces, else the generic sans-serif family.
std::string ChooseGothicFamily(const std::string& wantedFaceUtf8);

// A font whose cell (ascent plus descent) is nCellHeight pixels, the way a
// positive font height is meant: the em is made smaller by the face's own
// line spacing. The caller frees the description.
PangoFontDescription* CreateFontForCellHeight(PangoContext* context, const std::string& family,
                                              int nCellHeight, int nWeight);

// A font whose em is nEmHeight pixels (a height given in points).
PangoFontDescription* CreateFontForEmHeight(const std::string& family, int nEmHeight, int nWeight);

}  // namespace TarvexGtk
