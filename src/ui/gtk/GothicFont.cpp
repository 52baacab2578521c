// The Gothic family chosen among the installed fonts, and Pango fonts sized by their em or their cell.
#include "ui/gtk/GothicFont.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

namespace TarvexGtk {

namespace {

// In order of preference after the wanted face. Both names of the IPA face
// are listed, since font lists show either.
constexpr const char* kGothicFamilies[] = {
    "ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPA Pゴシック",
    "Noto Sans CJK JP", "Noto Sans JP", "IPAexGothic", "VL PGothic",
};

// Ignores case but not character width: full-width and ASCII letters stay different, so both
// spellings of a face need their own entry.
bool SameName(const char* a, const char* b) {
  gchar* foldedA = g_utf8_casefold(a, -1);
  gchar* foldedB = g_utf8_casefold(b, -1);
  const bool same = g_strcmp0(foldedA, foldedB) == 0;
  g_free(foldedA);
  g_free(foldedB);
  return same;
}

const std::vector<std::string>& InstalledFamilies() {
  // Filled on the first call and unchanged afterwards, so pointers into it stay valid, but a font
  // installed later is not noticed.
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names;
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
    for (int i = 0; i < count; ++i) names.emplace_back(pango_font_family_get_name(list[i]));
    // Frees only the array; the families belong to the font map, and their names were copied
    // above.
    g_free(list);
    return names;
  }();
  return families;
}

const std::string* FindInstalled(const char* name) {
  const std::vector<std::string>& families = InstalledFamilies();
  auto it = std::find_if(families.begin(), families.end(),
                         [name](const std::string& f) { return SameName(f.c_str(), name); });
  return it == families.end() ? nullptr : &*it;
}

PangoWeight ToPangoWeight(int nWeight) {
  // Both scales run from 100 (thin) to 900 (heavy); 0 means "normal".
  if (nWeight <= 0) return PANGO_WEIGHT_NORMAL;
  // A weight outside the range is pulled to its nearest end: 50 becomes 100.
  return static_cast<PangoWeight>(std::clamp(nWeight, 100, 1000));
}

}  // namespace

std::string ChooseGothicFamily(const std::string& wantedFaceUtf8) {
  if (!wantedFaceUtf8.empty()) {
    // Returns the name as the font map spells it, which may differ in case from the wanted one.
    if (const std::string* found = FindInstalled(wantedFaceUtf8.c_str())) return *found;
  }
  for (const char* name : kGothicFamilies) {
    if (const std::string* found = FindInstalled(name)) return *found;
  }
  return "Sans";
}

PangoFontDescription* CreateFontForEmHeight(const std::string& family, int nEmHeight, int nWeight) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_weight(font, ToPangoWeight(nWeight));
  // Absolute sizes are in Pango units, PANGO_SCALE to a pixel; a height of zero or less is raised
  // to one pixel.
  pango_font_description_set_absolute_size(font, std::max(nEmHeight, 1) * PANGO_SCALE);
  return font;
}

PangoFontDescription* CreateFontForCellHeight(PangoContext* context, const std::string& family,
                                              int nCellHeight, int nWeight) {
  // First try: the em is set to the wanted cell height, only to measure how tall the cell then
  // gets.
  PangoFontDescription* font = CreateFontForEmHeight(family, nCellHeight, nWeight);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
  const int cell = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  // Cell height grows in proportion to the em. If a 20-pixel em measures a 25-pixel cell, the new
  // em is 20 * 20 / 25 = 16 pixels, whose cell is 20. Without usable metrics the first try is
  // kept, which also avoids dividing by zero.
  if (cell > 0) {
    // cell is in Pango units; the em that gives nCellHeight pixels of cell:
    const double emPixels = static_cast<double>(nCellHeight) * nCellHeight * PANGO_SCALE / cell;
    pango_font_description_set_absolute_size(font, std::max(emPixels, 1.0) * PANGO_SCALE);
  }
  return font;
}

}  // namespace TarvexGtk
