#pragma once
// The frame's menu bar as data: four menus with their items in order, each
// item with its text (with the access letter after "&"), its message text
// for the status bar and what it does.
#include <span>
#include <string_view>

namespace norvala::shell {

enum class MenuAction {
    Procedure,     // starts the named procedure
    PrintSetup,    // the printer set-up dialog
    Backup,        // a backup of the data files into one archive
    Restore,       // the data files from such an archive
    Help,          // the user guide (also F1)
    Exit,          // closes the frame
    Tile,          // tiles the child windows
    Cascade,       // cascades them
    ArrangeIcons,  // lines up the icons of minimized children
    Separator,
};

struct MenuItemDef {
    MenuAction action;
    std::string_view text;       // UTF-8
    std::string_view procedure;  // for MenuAction::Procedure
    std::string_view message;    // status-bar text, may be empty
};

struct MenuDef {
    std::string_view title;    // UTF-8, with "&"
    std::string_view message;  // status-bar text of the menu itself
    std::span<const MenuItemDef> items;
    bool windowList;  // followed by the list of open child windows
};

// "&Файл", "&Справочники", "&Отчеты", "&Окно".
std::span<const MenuDef> menuDefinitions();

}  // namespace norvala::shell
