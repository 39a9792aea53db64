#include "core/Tarvik_Global_Window.h"

#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"

#include <string>

namespace tarvik {

platform::ScreenRect GameWindowRect;
std::int32_t GameWindowWidth = 0;
std::int32_t GameWindowHeight = 0;
std::int32_t CaptionHeight = 0;
bool GameWindowMinimized = false;

namespace {

std::string ConfiguredEmulatorTitle() {
    const int slot = Settings.game_slot;
    if (slot < 1 || slot >= static_cast<int>(Settings.dosbox_titles.size()))
        return {};
    return Settings.dosbox_titles[static_cast<std::size_t>(slot)];
}

} // namespace

bool GetGameWindowRect() {
    const GameWindowHandle window = FindGameWindow(ConfiguredEmulatorTitle());
    platform::ScreenRect rect;
    if (window == 0 || !platform::GetWindowRect(window, rect))
        return false;
    GameWindowRect = rect;
    GameWindowWidth = rect.right - rect.left;
    GameWindowHeight = rect.bottom - rect.top;
    CaptionHeight = platform::GetCaptionHeight(window);
    GameWindowMinimized = platform::IsWindowMinimized(window);
    return true;
}

void ActivateGameWindow() {
    const std::string title = ConfiguredEmulatorTitle();
    GameWindowHandle window = FindGameWindow(title);
    if (window == 0)
        window = FindWindowByTitle(title);
    if (window != 0)
        platform::ActivateWindow(window);
}

} // namespace tarvik
