#include "window/window_state.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace moraven {

namespace {
constexpr std::array<std::string_view, 6> kCategoryTexts{"", "permanent", "vide", "liste", "mono", "multi"};
}

Category categoryFromText(std::string_view text) {
    for (std::size_t i = 1; i < kCategoryTexts.size(); ++i) {
        if (kCategoryTexts[i] == text) return static_cast<Category>(i);
    }
    return Category::None;
}

std::string_view categoryText(Category category) {
    const auto index = static_cast<std::size_t>(category);
    return index < kCategoryTexts.size() ? kCategoryTexts[index] : std::string_view{};
}

}  // namespace moraven

namespace moraven {

ClientSize DesignClientSize(const WindowState& state, bool listLoadedOnce) {
    int width = state.listShown ? kClientWithListWidth : kClientColumnWidth;
    if (state.settingsPanelShown) {
        width = kClientSettingsWidth;
    } else if (state.aboutPanelShown) {
        width = kClientAboutWidth;
    } else if (state.placeholderShown) {
        width = kClientColumnWidth;
    }
    return {width, listLoadedOnce ? kClientLoadedHeight : kClientDesignHeight};
}

namespace {

std::int64_t overlap(const WindowRect& a, const WindowRect& b) {
    const std::int64_t width =
        std::min<std::int64_t>(std::int64_t{a.left} + a.width, std::int64_t{b.left} + b.width) -
        std::max(a.left, b.left);
    const std::int64_t height =
        std::min<std::int64_t>(std::int64_t{a.top} + a.height, std::int64_t{b.top} + b.height) -
        std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The start of a span of `length` kept within [areaStart, areaStart + areaLength): at the area's start when
// it does not fit.
int clampSpan(int start, int length, int areaStart, int areaLength) {
    const std::int64_t last = std::int64_t{areaStart} + areaLength - length;
    if (last < areaStart) return areaStart;
    return static_cast<int>(std::clamp<std::int64_t>(start, areaStart, last));
}

}  // namespace

WindowRect ClampWindowPlace(const WindowRect& place, const WindowRect* screens, int screenCount,
                            ClientSize smallest) {
    if (screens == nullptr || screenCount <= 0) return place;
    const WindowRect* area = &screens[0];
    std::int64_t best = 0;
    for (int i = 0; i < screenCount; ++i) {
        const std::int64_t shared = overlap(place, screens[i]);
        if (shared > best) {
            best = shared;
            area = &screens[i];
        }
    }
    WindowRect kept = place;
    kept.width = std::max(std::min(place.width, area->width), smallest.width);
    kept.height = std::max(std::min(place.height, area->height), smallest.height);
    kept.left = clampSpan(place.left, kept.width, area->left, area->width);
    kept.top = clampSpan(place.top, kept.height, area->top, area->height);
    return kept;
}

ClientGrowth ShareClientGrowth(int extraWidth, int extraHeight, bool listShown, int shapeWidth,
                               int shapeHeight, int areaWidth, int areaHeight) {
    ClientGrowth growth;
    extraWidth = std::max(extraWidth, 0);
    growth.heightExtra = std::max(extraHeight, 0);
    if (!listShown) {
        growth.columnExtra = extraWidth;
        return growth;
    }
    if (shapeWidth <= 0 || shapeHeight <= 0) {
        shapeWidth = 4;
        shapeHeight = 3;
    }
    // The width a picture of the shape takes at the area's new height, rounded up (64-bit: sizes from
    // headers).
    const std::int64_t height = std::int64_t{areaHeight} + growth.heightExtra;
    const std::int64_t needed = (height * shapeWidth + shapeHeight - 1) / shapeHeight;
    const std::int64_t wanted = std::max<std::int64_t>(needed - areaWidth, 0);
    growth.columnExtra = static_cast<int>(std::min<std::int64_t>(wanted, extraWidth));
    growth.listExtra = extraWidth - growth.columnExtra;
    return growth;
}

}  // namespace moraven
