#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace moraven {

class ListRecord;

// The categories of the window's actions, by their numbers; 0 is any other text.
enum class Category : std::uint8_t { None = 0, Permanent = 1, Vide = 2, Liste = 3, Mono = 4, Multi = 5 };

// "permanent", "vide", "liste", "mono", "multi"; exact (case-sensitive) comparison, anything else is None.
Category categoryFromText(std::string_view text);
std::string_view categoryText(Category category);

// A set of category numbers (0..7).
class CategorySet {
public:
    constexpr CategorySet() = default;
    constexpr CategorySet(std::initializer_list<Category> categories) {
        for (Category c : categories) m_bits = static_cast<std::uint8_t>(m_bits | bit(c));
    }
    constexpr bool contains(Category c) const { return (m_bits & bit(c)) != 0; }
    friend constexpr bool operator==(CategorySet, CategorySet) = default;

private:
    static constexpr std::uint8_t bit(Category c) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(c));
    }
    std::uint8_t m_bits = 0;
};

// The window-wide state that the list, the commands and the panels share. One object, owned by whoever
// plays the window (the window, or hidden mode), passed to the parts that need it. Window thread only.
struct WindowState {
    // The record of the row at the list's item index, or none. Owned by the list.
    const ListRecord* CurrentFichier = nullptr;
    CategorySet EnabledCategories{Category::Permanent, Category::Vide};
    bool AbortRequested = false;
    bool AbortAllRequested = false;
    // Set only by the command line: no question is asked.
    bool NoConfirmation = false;
    // Between BeginListLoad and EndListLoad: files are being added in bulk.
    bool ListLoading = false;
    // Whether CurrentFichier was set when the current loading began.
    bool HadCurrentFichier = false;

    // What is on screen: the list column (cut off at start and by ToggleList), the placeholder of the
    // empty list, and the settings and About panels that cover the window.
    bool listShown = false;
    bool placeholderShown = true;
    bool settingsPanelShown = false;
    bool aboutPanelShown = false;
    // False while a runner works: the list box is disabled.
    bool listEnabled = true;
    // Above zero while a command run holds the list (the runners take and release it): rows are found again
    // by their record ids after each call that can process window events, and the list refuses additions
    // from outside the run (open, paste, drop, folder scans, playlists) until the run ends.
    int runsHoldingList = 0;
};

}  // namespace moraven

namespace moraven {

// The client area's design sizes, which are also its smallest: the panel column alone (the list cut off, or
// the placeholder of the empty list), with the list, and under the settings and About panels; the height
// before any list was loaded, and after.
inline constexpr int kClientColumnWidth = 280;
inline constexpr int kClientWithListWidth = 577;
inline constexpr int kClientSettingsWidth = 592;
inline constexpr int kClientAboutWidth = 324;
inline constexpr int kClientDesignHeight = 446;
inline constexpr int kClientLoadedHeight = 40 + 361 + 48;  // the list's top and height, and room under it

struct ClientSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// The design size of the client area for what `state` shows: a panel decides the width first, then the
// placeholder, then whether the list is shown; the height is the loaded one once a list was loaded.
ClientSize DesignClientSize(const WindowState& state, bool listLoadedOnce);

// A window's place, or a screen's available area, in the desktop's coordinates.
struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A restored place kept on a screen: of `screens` (their available areas, the primary first), the one the
// place overlaps most, else the primary one; then, within that area, the place is made no larger than the
// area (but never smaller than `smallest`), and moved so that all of it lies within the area. A window larger
// than the area keeps its top-left corner (title bar and menus) at the area's top-left. No screen: the place
// as it was.
WindowRect ClampWindowPlace(const WindowRect& place, const WindowRect* screens, int screenCount,
                            ClientSize smallest);

// How the client area's room beyond its design size is shared: the picture area (the information panel's
// column) widens as far as a picture of the shown shape needs at the picture area's new height; the list
// takes the rest of the width, and both take all of the extra height. Without the list, the column takes all
// of the width.
struct ClientGrowth {
    int columnExtra = 0;  // added to the column's width and to the picture area's
    int listExtra = 0;    // added to the list's width
    int heightExtra = 0;  // added to the picture area's and the list's height
    friend bool operator==(const ClientGrowth&, const ClientGrowth&) = default;
};

// `extraWidth`, `extraHeight`: the client's size beyond its design size (a negative room counts as 0);
// `shapeWidth` × `shapeHeight`: the picture's display shape (4:3 when either is not above 0); the picture
// area's design size is `areaWidth` × `areaHeight`.
ClientGrowth ShareClientGrowth(int extraWidth, int extraHeight, bool listShown, int shapeWidth,
                               int shapeHeight, int areaWidth, int areaHeight);

}  // namespace moraven
